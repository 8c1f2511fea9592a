// A PCI-card station: its video node, its display, its card's resolution in
// korrel.conf and the card driver's stations table.
#include <fcntl.h>
#include <sys/stat.h>

#include <thread>

#include "kdrv/fake_kdrv_sys.h"
#include "kdrv/korrelctl.h"
#include "session/station_driver.h"
#include "session_fixture.h"
#include "sys/nerror.h"

namespace {

class PciStation : public SessionTest {
protected:
    // The paths the fake driver knows: the station's own node and node 0, through which the card's
    // resolution is set. Both count the card from 0, so card 1 here is section [card-2] in
    // korrel.conf.
    PciStation() { driver.nodes = {"/dev/hvvideo1_2", "/dev/hvvideo1_0"}; }

    // The default model keeps its display number after a stop; 37 selects the Q710, which does
    // not.
    CxAutoCastPointer<Session> MakePci(uint32_t model = 41) {
        DeviceRecord record = make_record(DEVICE_TYPE_PCI_STATION, kPciStationId, 1);
        record.model_code = model;
        record.serial_number = 1;
        return Make(record);
    }

    FakeKdrvSys driver;
};

TEST_F(PciStation, StartAndStopDriveTheNodeAndTheDisplay) {
    // Queued before the start, because the answer is what gives the session its display: ":105"
    // becomes number 105.
    display_manager->Answer({":105"});
    auto session = MakePci();
    ASSERT_EQ(session->Start(), 0);
    EXPECT_EQ(display_manager->Starts(),
              (std::vector<FakeDisplayManagerClient::Start>{{"/dev/hvvideo1_2", "Q-1.2", "35"}}));
    EXPECT_EQ(session->DisplayNumber(), 105);
    EXPECT_EQ(session->DisplayText(), ":105");
    EXPECT_EQ(session->State(), SESSION_STARTED);

    ASSERT_EQ(session->Stop(), 0);
    EXPECT_EQ(display_manager->Stops(), std::vector<std::string>{":105"});
    EXPECT_EQ(session->State(), SESSION_INITIALIZED);
    EXPECT_EQ(session->DisplayNumber(), 105) << "only a Q710 forgets its display number";

    const auto ioctls = driver.Ioctls();
    // One ioctl for the start and one for the stop. The argument carries the station number, 2,
    // and the stop adds the STATION_VIDEO_STOPPED bit to it.
    ASSERT_EQ(ioctls.size(), 2u);
    EXPECT_EQ(ioctls[0].path, "/dev/hvvideo1_2");
    EXPECT_EQ(ioctls[0].request, STATION_VIDEO_SET_STATE);
    EXPECT_EQ(ioctls[0].argument, 2u);
    EXPECT_EQ(ioctls[1].argument, STATION_VIDEO_STOPPED | 2u);
    EXPECT_EQ(driver.OpenDescriptors(), 0);
}

TEST_F(PciStation, AFailedDisplayStillStartsTheStation) {
    // No answer is queued, so the display manager has no display to give. The start must still
    // succeed, and the later stop has no display text to pass on.
    auto session = MakePci();
    EXPECT_EQ(session->Start(), 0);
    EXPECT_EQ(session->State(), SESSION_STARTED);
    EXPECT_EQ(session->DisplayText(), "");
    session->Stop();
    EXPECT_TRUE(display_manager->Stops().empty()) << "no display text, no stop";
}

TEST_F(PciStation, Q710ForgetsDisplayAndSerialOnStop) {
    display_manager->Answer({":7"});
    auto session = MakePci(37);
    session->Start();
    session->Stop();
    EXPECT_EQ(session->DisplayNumber(), 0);
    EXPECT_EQ(session->SerialNumber(), 0u);
}

TEST_F(PciStation, AMissingNodeFailsStartButNeverStop) {
    // Without nodes the station's video cannot be opened. Start must report that as an NError,
    // while Stop has to get through and return 0.
    driver.nodes.clear();
    auto session = MakePci();
    try {
        session->Start();
        FAIL() << "no error";
    } catch (const NError& error) {
        EXPECT_EQ(error.Code(), STATION_VIDEO_NODE_ERROR);
    }
    // Reading the state after the throw also shows that the session's mutex was given back.
    EXPECT_EQ(session->State(), SESSION_UNINITIALIZED) << "the lock was released";

    session->StartUserSession(known_user());
    EXPECT_EQ(session->Stop(), 0);
    EXPECT_EQ(session->State(), SESSION_INITIALIZED);
}

TEST_F(PciStation, ADisplayThatArrivesAfterAStopIsStoppedToo) {
    display_manager->Answer({":105"});
    // The order makes the race certain: the call is held inside the display manager, the stop runs
    // meanwhile, and then the answer is let through. The join comes before the checks, so the
    // starter has already handled the late display.
    display_manager->Hold();
    auto session = MakePci();
    std::thread starter([&] { session->Start(); });
    display_manager->WaitUntilInside();
    EXPECT_EQ(session->State(), SESSION_STARTED) << "the session lock is free during the call";
    session->Stop();
    display_manager->Release();
    starter.join();
    EXPECT_EQ(display_manager->Stops(), std::vector<std::string>{":105"});
    EXPECT_EQ(session->DisplayText(), "");
}

// korrel.conf before and after: the card's section leaves its place and
// comes back at the end with the new resolution; the rest is kept.
constexpr const char* kKorrelBefore =
    "# host settings\n"
    "[streaming]\n"
    "streaming=1\n"
    "[card-2]\n"
    "resolution=800x600\n"
    "depth=16\n"
    "; note inside the section\n"
    "[card-1]\n"
    "resolution=1024x768\n"
    "[video]\n"
    "EnableOp4=true";
// The comment inside the section is dropped while its depth line stays, and the last line of the
// old text gains the newline it lacked. Card 1's section is untouched.
constexpr const char* kKorrelAfter =
    "# host settings\n"
    "[streaming]\n"
    "streaming=1\n"
    "[card-1]\n"
    "resolution=1024x768\n"
    "[video]\n"
    "EnableOp4=true\n"
    "[card-2]\n"
    "resolution=1280x1024\n"
    "depth=16\n";

TEST_F(PciStation, CardResolutionRewritesTheCardSection) {
    write_text(env.korrel_conf, kKorrelBefore);
    // An unusual mode, so that the check below shows whether the rewritten file takes over the old
    // one's permissions.
    chmod(env.korrel_conf.c_str(), 0640);
    auto session = MakePci();
    // Index 4 stands for 1280x1024, the same number the stations table test expects for that size.
    EXPECT_EQ(session->SetCardResolution(4), 0);
    EXPECT_EQ(read_text(env.korrel_conf), kKorrelAfter);

    EXPECT_EQ(session->SetCardResolution(4), 0);
    EXPECT_EQ(read_text(env.korrel_conf), kKorrelAfter) << "a second call replaces the section";

    struct stat status {};
    ASSERT_EQ(stat(env.korrel_conf.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_NE(access((env.korrel_conf + ".1").c_str(), F_OK), 0) << "the new text was renamed into place";

    const auto ioctls = driver.Ioctls();
    // Two calls, one ioctl each: the card is told again even when the file already holds the
    // resolution.
    ASSERT_EQ(ioctls.size(), 2u);
    EXPECT_EQ(ioctls[0].path, "/dev/hvvideo1_0");
    EXPECT_EQ(ioctls[0].request, kCardVideoSetResolution);
    EXPECT_EQ(ioctls[0].argument, 4u);
    EXPECT_EQ(driver.calls[0].access_mode, O_WRONLY);
}

TEST_F(PciStation, CardResolutionWithoutAFileWritesOnlyTheSection) {
    driver.nodes.clear();  // the card's node is gone: the file is still written
    auto session = MakePci();
    EXPECT_EQ(session->SetCardResolution(0), 0);
    // Index 0 gives 800x600. The depth line is written too, although there was no old section to
    // take it from.
    EXPECT_EQ(read_text(env.korrel_conf), "[card-2]\nresolution=800x600\ndepth=16\n");
}

TEST_F(PciStation, CardResolutionRefusesBadIndexesAndOtherTypes) {
    write_text(env.korrel_conf, kKorrelBefore);
    auto pci = MakePci();
    EXPECT_EQ(pci->SetCardResolution(-1), -1);
    EXPECT_EQ(pci->SetCardResolution(7), -1);
    auto network = Make(make_record(DEVICE_TYPE_NETWORK, kPciStationId));
    EXPECT_EQ(network->SetCardResolution(1), -1);
    EXPECT_EQ(read_text(env.korrel_conf), kKorrelBefore);
    // Refusals come before any driver call, and the file comparison above shows that nothing was
    // rewritten either.
    EXPECT_TRUE(driver.calls.empty());
}

struct StationsCase {
    const char* name;
    const char* table;  // null: no file
    int result;
    int index;
};

class StationsTable : public PciStation, public ::testing::WithParamInterface<StationsCase> {};

TEST_P(StationsTable, ResolutionComesFromTheStationsLine) {
    const StationsCase c = GetParam();
    if (c.table) write_text(env.stations_info, c.table);
    // Starts at -1, a value no case expects, so a result of 0 proves that the call wrote it, on
    // errors too.
    int index = -1;
    EXPECT_EQ(MakePci()->ReadStationInfo(&index), c.result);
    EXPECT_EQ(index, c.index);
}

// Match has to skip card 0 although its station number fits. FirstLineDecides gives 5 for
// 1440x900, not the 0 of the later 800x600 line. UnknownResolution has a known size but depth 32,
// and falls back to 0 without an error, as does a station that is not in the table. In BadLine the
// first line is well formed but belongs to another station, so reading goes on to the line that
// cannot be parsed.
INSTANTIATE_TEST_SUITE_P(
    Cases, StationsTable,
    ::testing::Values(
        StationsCase{"Missing", nullptr, kStationsInfoMissing, 0},
        StationsCase{"Match",
                     "card: 0 station: 2 video: on sound: on resolution: 800x600x16\n"
                     "card: 1 station: 2 video: on sound: off resolution: 1280x1024x16\n",
                     0, 4},
        StationsCase{"FirstLineDecides",
                     "card: 1 station: 2 video: on sound: on resolution: 1440x900x16\n"
                     "card: 1 station: 2 video: on sound: on resolution: 800x600x16\n",
                     0, 5},
        StationsCase{"UnknownResolution", "card: 1 station: 2 video: on sound: on resolution: 1280x1024x32\n", 0, 0},
        StationsCase{"NoSuchStation", "card: 1 station: 0 video: on sound: on resolution: 1280x1024x16\n", 0, 0},
        StationsCase{"BadLine", "card: 0 station: 0 video: on sound: on resolution: 800x600x16\ngarbage\n",
                     kStationsInfoBadLine, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
