// The listener's count of links in their handshake and the link's settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <filesystem>
#include <fstream>
#include <vector>

#include "link/listener/handshake_limits.h"
#include "link/session/link_settings.h"
#include "link/session/usb_attach.h"
#include "link/testing/test_names.h"
#include "temp_dir.h"

namespace {

constexpr uint32_t kHostA = 0x0100007F;
constexpr uint32_t kHostB = 0x0200007F;

// No link process runs here: the test holds the write ends itself, and closing one stands for a
// link's report. The limit of 8 per address is out of reach, so only the total of 2 decides.
TEST(HandshakeGate, IsFullAtItsLimitUntilLinksReport) {
    HandshakeGate gate(2, 8);
    auto first = gate.OpenReport(kHostA);
    EXPECT_EQ(gate.Check(kHostB), GateRefusal::kNone);
    auto second = gate.OpenReport(kHostB);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(gate.Check(kHostB), GateRefusal::kAll) << "both links are still in their handshake";
    close(*first);  // the first link reports (or ends)
    // Check itself drops the closed pipe, which takes the count from 2 to 1; no separate call is
    // needed before it.
    EXPECT_EQ(gate.Check(kHostA), GateRefusal::kNone);
    auto third = gate.OpenReport(kHostA);
    ASSERT_TRUE(third);
    EXPECT_EQ(gate.Pending(), 2u);
    close(*second);
    close(*third);
    EXPECT_EQ(gate.Pending(), 0u);
}

TEST(HandshakeGate, OneAddressCannotTakeEveryPlace) {
    // The total of 4 stays out of reach, so A's two links meet only the limit of their address.
    HandshakeGate gate(4, 2);
    std::vector<int> of_a;
    for (int i = 0; i < 2; ++i) of_a.push_back(gate.OpenReport(kHostA).value_or(-1));
    EXPECT_EQ(gate.Check(kHostA), GateRefusal::kAddress);
    EXPECT_EQ(gate.Check(kHostB), GateRefusal::kNone) << "another device still gets in";
    auto of_b = gate.OpenReport(kHostB);
    ASSERT_TRUE(of_b);
    close(of_a[0]);  // one of A's links finishes its handshake
    // A now has 1 link of its 2, and the gate holds 2 of 4 with B's.
    EXPECT_EQ(gate.Check(kHostA), GateRefusal::kNone);
    close(of_a[1]);
    close(*of_b);
}

// In a burst the next device waits for the first place that comes free;
// when none does it is refused after the wait, and one address's limit never
// makes it wait.
TEST(HandshakeGate, AFullGateWaitsForAPlaceButNotForOneAddress) {
    using namespace std::chrono_literals;
    // One link each from A and B fills both places. The total is checked before the address, so a
    // full gate answers kAll even to a host at its own limit.
    HandshakeGate gate(2, 1);
    auto of_a = gate.OpenReport(kHostA);
    auto of_b = gate.OpenReport(kHostB);
    ASSERT_TRUE(of_a && of_b);

    auto start = std::chrono::steady_clock::now();
    // A third address without links, so that nothing but the total can refuse it.
    EXPECT_EQ(gate.CheckWaiting(0x0300007F, 100ms), GateRefusal::kAll) << "no place came free";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);

    // CheckWaiting blocks the test's thread, so the place has to come free from another one. That
    // thread only closes a descriptor and never touches the gate, which has no lock.
    std::thread finishing([&] {
        std::this_thread::sleep_for(50ms);
        close(*of_a);  // A's link ends its handshake
    });
    EXPECT_EQ(gate.CheckWaiting(0x0300007F, 30s), GateRefusal::kNone);
    finishing.join();
    // The start was not reset, so this also covers the first 100 ms wait. The bound is far above
    // the 50 ms needed, for slow machines, yet below the 30 s limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "it did not wait out the time";

    start = std::chrono::steady_clock::now();
    // A's link is gone, so the total is 1 of 2 and only B's own limit of 1 refuses.
    EXPECT_EQ(gate.CheckWaiting(kHostB, 30s), GateRefusal::kAddress);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "one address's limit refuses at once";
    close(*of_b);
}

}  // namespace

namespace {

struct SettingsCase {
    const char* what;
    const char* conf;
    DeviceLinkSettings expected;
};
// GoogleTest finds this by its name and prints the case's label instead of the raw bytes of the
// struct.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.what; }

class LinkSettings : public ::testing::TestWithParam<SettingsCase> {
protected:
    // A fatal failure in SetUp keeps the test body from running without a directory.
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }
    TempDir temp_;
    // Bound to temp_, so it must stay declared after it: members are initialised in that order.
    const std::string& dir_ = temp_.Path();
};

TEST_P(LinkSettings, FallBackToTheDefaults) {
    std::string path = dir_ + "/korrel.conf";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // it is read.
    std::ofstream(path) << GetParam().conf;
    DeviceLinkSettings read = ReadDeviceLinkSettings(configFileKorrel(path));
    EXPECT_EQ(read.usbip_path, GetParam().expected.usbip_path);
    EXPECT_EQ(read.handshake_timeout, GetParam().expected.handshake_timeout);
    EXPECT_EQ(read.handshake_limit, GetParam().expected.handshake_limit);
    EXPECT_EQ(read.usbip_timeout, GetParam().expected.usbip_timeout);
    EXPECT_EQ(read.handshake_limit_per_address, GetParam().expected.handshake_limit_per_address);
    EXPECT_EQ(read.key_file, GetParam().expected.key_file);
    // An optional: nullopt, for a file without the key, differs from an explicit false.
    EXPECT_EQ(read.check_value_marker, GetParam().expected.check_value_marker);
}

// The expected numbers stand in the order handshake timeout, handshake limit, usbip timeout, limit
// per address; the "set" case gives 5, 4, 3, 2. In the last case zero, negative numbers and
// relative paths yield the defaults, but the marker "maybe" reads as false, not as unset.
INSTANTIATE_TEST_SUITE_P(
    Files, LinkSettings,
    ::testing::Values(
        SettingsCase{"none", "", {kDefaultUsbipPath, 30, 32, 10, 8, "/etc/halvermoot/devlink.key", std::nullopt}},
        SettingsCase{"set",
                     "[usb]\nusbip=/opt/hv/usbip\nUsbipTimeout=3\n[devicelink]\nHandshakeTimeout=5\nHandshakeLimit=4\n"
                     "HandshakeLimitPerAddress=2\nKeyFile=/srv/hv/link.key\nCheckValueMarker=false\n",
                     {"/opt/hv/usbip", 5, 4, 3, 2, "/srv/hv/link.key", false}},
        SettingsCase{"marker on",
                     "[devicelink]\nCheckValueMarker=true\n",
                     {kDefaultUsbipPath, 30, 32, 10, 8, "/etc/halvermoot/devlink.key", true}},
        SettingsCase{"out of range",
                     "[usb]\nusbip=usbip\nUsbipTimeout=0\n[devicelink]\nHandshakeTimeout=0\nHandshakeLimit=-3\n"
                     "HandshakeLimitPerAddress=0\nKeyFile=devlink.key\nCheckValueMarker=maybe\n",
                     {kDefaultUsbipPath, 30, 32, 10, 8, "/etc/halvermoot/devlink.key", false}}),
    HV_CASE_NAMES);

// The USB host controller's socket is taken only as an absolute path; else
// the driver's control node is used.
TEST(LinkSettingsUsb, RemoteHcdSocketIsAnAbsolutePathOrNothing) {
    const struct {
        const char* conf;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"[usb]\nRemoteHcdSocket=/run/hcd.sock\n", "/run/hcd.sock"},
        {"[usb]\nRemoteHcdSocket=hcd.sock\n", ""},
    };
    TempDir temp;
    for (const auto& c : cases) {
        const std::string path = temp.File("korrel.conf");
        // Opening the stream truncates the file, so no line of an earlier case is left in it.
        std::ofstream(path) << c.conf;
        EXPECT_EQ(ReadDeviceLinkSettings(configFileKorrel(path)).remote_hcd_socket, c.expected) << c.conf;
    }
}

}  // namespace
