// The station client's display modes under a real X server (Xvfb with
// RandR): the seven modes of the table, each with the display's own rate.
#include <filesystem>
#include <memory>

#include "client_sandbox.h"
#include "records/resolution_table.h"
#include "station_client.h"
#include "x_rate_probe.h"

using namespace hvtest;

namespace {

// The daemon's records are packed: a test compares their fields by value
// (unary +), never binding a reference to one.

constexpr const char* kDisplay = ":7";

TEST(StationClientOnXvfb, DisplayModesInTableOrderWithTheDisplaysRate) {
    Sandbox box;
    Process server = box.Spawn({"Xvfb", kDisplay, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(box.Path("/tmp/.X11-unix/X7")); }, 30s))
        << server.Stderr();
    const int status =
        run_client(box,
                   [] {
                       // Xvfb may or may not answer a non-zero rate: the test reads its own.
                       std::optional<int> rate;
                       ASSERT_TRUE(wait_until([&] { return (rate = read_refresh_rate(kDisplay)).has_value(); }, 20s));
                       HvStationClient station;
                       uint32_t id = 0x21, count = 0;
                       DisplayMode* modes = nullptr;
                       ASSERT_EQ(station.GetDisplayModes(&id, &count, &modes), 0);
                       const std::unique_ptr<DisplayMode[]> owned(modes);
                       ASSERT_EQ(count, 7u);
                       const uint32_t expected[7][2] = {{800, 600},   {1024, 768}, {1280, 720}, {1280, 800},
                                                        {1280, 1024}, {1440, 900}, {1360, 768}};
                       for (uint32_t index = 0; index < count; ++index) {
                           EXPECT_EQ(+modes[index].width, expected[index][0]) << index;
                           EXPECT_EQ(+modes[index].height, expected[index][1]) << index;
                           EXPECT_EQ(+modes[index].depth, 16) << index;
                           EXPECT_EQ(+modes[index].refresh_rate, *rate) << index;
                       }
                       // No daemon: the current mode keeps its size and still gets the rate.
                       DisplayMode current = make_display_mode(640, 480, 8, 0);
                       EXPECT_EQ(station.GetCurrentDisplayMode(&id, &current), 0);
                       EXPECT_EQ(+current.width, 640u);
                       EXPECT_EQ(+current.refresh_rate, *rate);
                   },
                   {std::string("DISPLAY=") + kDisplay});
    EXPECT_EQ(status, 0);
    server.Signal(SIGTERM);
    server.Wait(10s);
}

}  // namespace
