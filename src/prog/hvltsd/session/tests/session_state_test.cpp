// Start, stop and disconnect of the four device types, from every state a
// session can reach.
#include <sys/wait.h>

#include "kdrv/fake_kdrv_sys.h"
#include "session_fixture.h"
#include "sys/nerror.h"

namespace {

// Takes sessions through start, log-in, disconnect and stop, and compares the returned codes and
// State with what the fake display manager recorded. The table test reads a type, a starting state
// and the expected outcome from a StartCase, and Drive reaches the starting state through the
// session's own calls. The network tests put the pid of a forked LinkProcess into the record, so
// the signal the session sends can be read back with waitpid. Where a display thread may be
// running, WaitForDisplayThread comes before the next step that depends on it.
constexpr uint32_t kUnknownType = 7;

// One row: Start, called in state `from`, returns `result` and leaves state `to`. Here 2 is
// started, 3 authorized and 4 suspended; 0 and 1 come before a start.
struct StartCase {
    uint32_t type;
    uint32_t from;
    int result;
    uint32_t to;
};

// gtest prints a failing row through this operator; without it the row would show as raw bytes.
std::ostream& operator<<(std::ostream& out, const StartCase& c) {
    return out << "type " << c.type << " from state " << c.from;
}

class SessionStartTable : public SessionTest, public ::testing::WithParamInterface<StartCase> {
protected:
    SessionStartTable() { driver.nodes = {"/dev/hvvideo1_2"}; }

    // Brings a new session into `state` through its own operations.
    void Drive(Session& session, uint32_t state) {
        // A log-in needs no Start before it: StartUserSession alone authorizes a new session.
        // Initialized and suspended are both reached from there, through Stop and Terminate.
        switch (state) {
        case SESSION_UNINITIALIZED: break;
        case SESSION_STARTED: ASSERT_EQ(session.Start(), 0); break;
        case SESSION_AUTHORIZED: session.StartUserSession(known_user()); break;
        case SESSION_INITIALIZED:
            session.StartUserSession(known_user());
            session.Stop();
            break;
        case SESSION_SUSPENDED:
            session.StartUserSession(known_user());
            session.Terminate();
            break;
        }
        // A failed ASSERT leaves only Drive, not the test that called it; the failure is recorded
        // and the caller goes on.
        ASSERT_EQ(session.State(), state);
    }

    FakeKdrvSys driver;
};

TEST_P(SessionStartTable, StartAndStopFollowTheStateTable) {
    const StartCase c = GetParam();
    display_manager->Answer({":4"});
    auto session = Make(make_record(c.type, c.type == DEVICE_TYPE_PCI_STATION ? kPciStationId : 77));
    Drive(*session, c.from);

    EXPECT_EQ(session->Start(), c.result);
    EXPECT_EQ(session->State(), c.to);
    WaitForDisplayThread(*session);  // a USB box without a usable node ends it at once

    session->Stop();
    // A network session resumed from 4 is in 3 after Start, so Stop must bring it to initialized.
    // A USB box refused in 4 is still in 4, and Stop applies to it as well. A row that ends in 0
    // keeps 0.
    EXPECT_EQ(session->State(), c.to >= SESSION_STARTED ? SESSION_INITIALIZED : c.to);
    if (c.to >= SESSION_STARTED) {
        EXPECT_EQ(session->UserName(), "");
    }
    // Waits again in case the stop left a display thread at work, which would otherwise still use
    // the fakes while the fixture is taken down.
    WaitForDisplayThread(*session);
}

// The USB box has no row from state 2, because its Start returns -1 and leaves the state alone, so
// Drive could not bring it there. From state 4 a network session resumes its user's session, while
// a PCI station starts afresh in 2.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, SessionStartTable,
    ::testing::Values(StartCase{DEVICE_TYPE_NETWORK, 0, 0, 2}, StartCase{DEVICE_TYPE_NETWORK, 1, 0, 2},
                      StartCase{DEVICE_TYPE_NETWORK, 2, -1, 2}, StartCase{DEVICE_TYPE_NETWORK, 3, -1, 3},
                      StartCase{DEVICE_TYPE_NETWORK, 4, kSessionStartResumed, 3},
                      StartCase{DEVICE_TYPE_PCI_STATION, 0, 0, 2}, StartCase{DEVICE_TYPE_PCI_STATION, 1, 0, 2},
                      StartCase{DEVICE_TYPE_PCI_STATION, 2, -1, 2}, StartCase{DEVICE_TYPE_PCI_STATION, 3, -1, 3},
                      StartCase{DEVICE_TYPE_PCI_STATION, 4, 0, 2}, StartCase{DEVICE_TYPE_USB_BOX, 0, -1, 0},
                      StartCase{DEVICE_TYPE_USB_BOX, 1, -1, 1}, StartCase{DEVICE_TYPE_USB_BOX, 3, -1, 3},
                      StartCase{DEVICE_TYPE_USB_BOX, 4, -1, 4}, StartCase{kUnknownType, 0, -1, 0},
                      StartCase{kUnknownType, 3, -1, 3}));

TEST_F(SessionTest, NamesAndTextsComeFromTheRecord) {
    DeviceRecord record = make_record(DEVICE_TYPE_NETWORK, 77);
    // The five numbers all differ, so two fields swapped in the version text would show.
    record.model_code = 3000;
    record.model_revision = 2;
    record.firmware_major = 4;
    record.firmware_minor = 1;
    record.firmware_build = 17;
    auto network = Make(record);
    EXPECT_EQ(network->SessionName(), "P-77");
    EXPECT_EQ(network->VersionText(), " KELD 3000 (2)  Ver 4.1 Build 17");

    record = make_record(DEVICE_TYPE_PCI_STATION, kPciStationId, 1);
    record.model_code = 39;
    // A PCI station's version is the record's own text without its tail: "5.3.1-rc2" gives
    // "5.3.1".
    std::strcpy(record.device_text, "5.3.1-rc2");
    auto pci = Make(record);
    EXPECT_EQ(pci->SessionName(), "Q-1.2");
    EXPECT_EQ(pci->DeviceName(), "Q730");
    EXPECT_EQ(pci->VersionText(), "5.3.1");

    // An unknown type has an empty name, yet FillRecord still has to give a title that can be
    // shown.
    auto unknown = Make(make_record(kUnknownType, 5));
    EXPECT_EQ(unknown->SessionName(), "");
    SessionRecord filled{};
    unknown->FillRecord(filled);
    EXPECT_STREQ(filled.title, "Unknown device type");
}

TEST_F(SessionTest, FillRecordCarriesTheLiveFields) {
    DeviceRecord record = make_record(DEVICE_TYPE_NETWORK, 77);
    // Stored in network byte order and handed on unconverted, which is why the check below uses
    // htonl too.
    record.device_address = htonl(0x0A000005);
    auto session = Make(record);
    session->Start();
    session->SetDisplayNumber(12);
    session->StartUserSession(known_user());

    SessionRecord filled{};
    session->FillRecord(filled);
    EXPECT_EQ(filled.state, SESSION_AUTHORIZED);
    EXPECT_EQ(filled.display_number, 12);
    EXPECT_EQ(filled.station_id, 77u);
    EXPECT_STREQ(filled.title, "Session 3");
    EXPECT_STREQ(filled.user_name, known_user().c_str());
    EXPECT_STREQ(filled.display_text, ":12");
    EXPECT_EQ(filled.device_address, htonl(0x0A000005));
    // The value depends on the clock, so it can only be compared with zero.
    EXPECT_NE(filled.start_time_high, 0u) << "start time recorded";
    EXPECT_EQ(session->DisplayText(), ":12");
}

TEST_F(SessionTest, ProgramIsCutToWhatItsRecordCarries) {
    auto session = Make(make_record(DEVICE_TYPE_NETWORK, 77));
    // 600 has to stay above kSessionProgramMax, or nothing would be cut.
    session->SetProgram(std::string(600, 'x'));
    EXPECT_EQ(session->Program(), std::string(kSessionProgramMax, 'x'));
    // The explicit length, 8 + 1 + 6 = 15, carries the bytes behind the NUL into the call; without
    // it the view would end at the NUL by itself and test nothing.
    session->SetProgram(std::string_view("/bin/app\0hidden", 15));
    EXPECT_EQ(session->Program(), "/bin/app");
}

// A forked stand-in for a device's link process.
class LinkProcess {
public:
    LinkProcess() {
        // The child sleeps in pause until a signal ends it. Should pause ever return, _exit leaves
        // without running the test program's exit handlers a second time.
        pid_ = fork();
        if (pid_ == 0) {
            pause();
            _exit(0);
        }
    }
    ~LinkProcess() {
        // A child not yet waited for keeps its pid, so the signal can reach no other process, and
        // waitpid then clears the zombie. Once EndedBy has reaped it the number may be in use
        // again, so both calls are skipped.
        if (!reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    // The signal that ended it, 0 while it runs.
    int EndedBy(bool wait) {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the child runs. After a successful reap it fails,
        // so a second call gives 0 as well; an end without a signal gives -1.
        if (waitpid(pid_, &status, wait ? 0 : WNOHANG) != pid_) return 0;
        reaped_ = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }

private:
    pid_t pid_;
    bool reaped_ = false;
};

class NetworkSession : public SessionTest {
protected:
    // The link is a member of the fixture and so outlives the session made in a test's body.
    CxAutoCastPointer<Session> MakeWithLink() {
        DeviceRecord record = make_record(DEVICE_TYPE_NETWORK, 77);
        record.link_pid = static_cast<uint32_t>(link.Pid());
        return Make(record);
    }
    LinkProcess link;
};

TEST_F(NetworkSession, StopEndsTheLinkAndItsDisplay) {
    auto session = MakeWithLink();
    ASSERT_EQ(session->Start(), 0);
    session->SetDisplayNumber(12);
    EXPECT_EQ(session->Stop(), 0);
    // Blocks until the child ends: a stop that sent no signal would hang here rather than fail.
    EXPECT_EQ(link.EndedBy(true), SIGTERM);
    EXPECT_EQ(session->ProcessId(), 0);
    EXPECT_EQ(display_manager->Stops(), std::vector<std::string>{":12"});
    EXPECT_TRUE(display_manager->Starts().empty()) << "the link process starts a network display";
}

TEST_F(NetworkSession, DisconnectSuspendsAndResumeKeepsTheDisplay) {
    auto session = MakeWithLink();
    session->Start();
    EXPECT_EQ(session->Terminate(), 0) << "not authorized: nothing happens";
    EXPECT_EQ(session->State(), SESSION_STARTED);
    // Asks without waiting, since the link is expected to be still running.
    EXPECT_EQ(link.EndedBy(false), 0);

    session->StartUserSession(known_user());
    EXPECT_EQ(session->Terminate(), 0);
    EXPECT_EQ(session->State(), SESSION_SUSPENDED);
    EXPECT_EQ(link.EndedBy(true), SIGTERM);
    EXPECT_EQ(session->ProcessId(), 0);
    // The separate result tells the caller that the user's session goes on, so no new log-in is
    // needed to be authorized.
    EXPECT_EQ(session->Start(), kSessionStartResumed);
    EXPECT_EQ(session->State(), SESSION_AUTHORIZED);
    EXPECT_TRUE(display_manager->Stops().empty());
}

TEST_F(NetworkSession, AReapedLinkIsNeverSignalledAgain) {
    auto session = MakeWithLink();
    session->Start();
    session->SetDisplayNumber(9);
    // The call hands over the display text and forgets the pid and the display together, so the
    // Stop below finds nothing to signal and nothing to stop.
    EXPECT_EQ(session->ClearLinkProcess(), ":9");
    EXPECT_EQ(session->ProcessId(), 0);
    session->Stop();
    EXPECT_EQ(link.EndedBy(false), 0) << "a stale id may belong to another process by now";
    EXPECT_TRUE(display_manager->Stops().empty()) << "the reaper stops that display itself";
}

// A link whose session was replaced may still report its display for the
// station: the display it overwrites is known to nobody else and is stopped;
// the same report twice stops nothing.
TEST_F(NetworkSession, AReplacedDisplayTextIsStopped) {
    auto session = MakeWithLink();
    session->Start();
    session->SetDisplayNumber(12);
    // The same number again replaces nothing; if it counted as a change, the display in use would
    // be stopped.
    session->SetDisplayNumber(12);
    EXPECT_TRUE(display_manager->Stops().empty());
    session->SetDisplayNumber(13);
    EXPECT_EQ(display_manager->Stops(), std::vector<std::string>{":12"});
    EXPECT_EQ(session->DisplayText(), ":13");
}

TEST_F(SessionTest, NoVideoDeviceForOtherTypesOrWithoutAFactory) {
    auto pci = Make(make_record(DEVICE_TYPE_PCI_STATION, kPciStationId));
    EXPECT_EQ(pci->CreateDevices(), -1);
    // A factory that returns null has to come out of CreateDevices as -1, the same result the PCI
    // station gives for its type.
    env.create_video_device = [](const VideoDeviceRequest&, int*) -> VirtualDevice* { return nullptr; };
    auto network = Make(make_record(DEVICE_TYPE_NETWORK, 77));
    EXPECT_EQ(network->CreateDevices(), -1);
}

}  // namespace
