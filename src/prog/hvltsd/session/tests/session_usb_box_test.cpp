// A USB box: its display thread polls the box until it answers ready, and a
// stop brings back its log-in screen.
#include <fcntl.h>

#include <atomic>

#include "kdrv/fake_kdrv_sys.h"
#include "session/station_driver.h"
#include "session_fixture.h"

namespace {

// Runs the display thread of a USB box session against a fake driver and a fake display manager.
// Script sets the answers to the query request, MakeBox keeps the session in the fixture, where
// the answering handler looks up its display number, and Start sets the polling going. That number
// doubles as a status as long as the box has no display. Most checks therefore wait for the thread
// to end, then compare the number with the displays that were started and stopped.
constexpr const char* kBoxNode = "/dev/null";  // a character device under /dev

enum class Reply { kFails, kBadChecksum, kReady };

class UsbBox : public SessionTest {
protected:
    UsbBox() { driver.nodes = {kBoxNode}; }

    // The box answers the queries in this order, the last answer repeating;
    // the display number seen at each query is kept.
    void Script(std::vector<Reply> replies) {
        // Runs on the display thread, so `session` must be set before Start, and `seen` is read
        // only once that thread has ended.
        driver.answers[kUsbBoxQueryRequest] = [this, replies](unsigned long argument) {
            auto* block = reinterpret_cast<UsbBoxQueryBlock*>(argument);
            EXPECT_EQ(block->command, kUsbBoxQueryCommand);
            seen.push_back(session->DisplayNumber());
            // `seen` has just grown, so query n takes answer n and later ones repeat the last:
            // with three replies the fourth query gives min(4, 3) - 1 = 2. The list must not be
            // empty.
            const Reply reply = replies[std::min(seen.size(), replies.size()) - 1];
            if (reply == Reply::kFails) return -1;
            std::memset(block->answer, 0, kUsbBoxAnswerSize);
            block->answer[0] = 0x80;
            // The two bytes that are set cancel out: 0x80 + 0x80 = 0x100, which is zero in eight
            // bits. With 0x81 a 1 is left over, and the checksum is wrong.
            block->answer[127] = reply == Reply::kReady ? 0x80 : 0x81;
            return 0;
        };
    }

    CxAutoCastPointer<Session> MakeBox(const char* node = kBoxNode) {
        DeviceRecord record = make_record(DEVICE_TYPE_USB_BOX, 200, 5);
        // An unbounded copy: the node has to fit the record's node_path with its terminator.
        std::strcpy(record.node_path, node);
        session = Make(record);
        return session;
    }

    FakeKdrvSys driver;
    CxAutoCastPointer<Session> session;
    std::vector<int32_t> seen;
};

TEST_F(UsbBox, PollsUntilTheBoxIsReadyThenStartsItsDisplay) {
    Script({Reply::kFails, Reply::kBadChecksum, Reply::kReady});
    display_manager->Answer({":31"});
    MakeBox();
    // -1 is the expected result for a box even when all goes well, since its display comes later
    // from the thread.
    EXPECT_EQ(session->Start(), -1);
    WaitForDisplayThread(*session);

    // Each query sees what the one before it left: waiting at first, then the failed query, then
    // the bad checksum. The third answer is ready, so there is no fourth query.
    EXPECT_EQ(seen, (std::vector<int32_t>{kUsbDisplayWaiting, kUsbDisplayQueryFailed, kUsbDisplayBadChecksum}));
    EXPECT_EQ(display_manager->Starts(), (std::vector<FakeDisplayManagerClient::Start>{{kBoxNode, "W-5", "200"}}));
    EXPECT_EQ(session->DisplayNumber(), 31);
    EXPECT_EQ(session->State(), SESSION_UNINITIALIZED) << "a box's start leaves the state";
    EXPECT_EQ(driver.OpenDescriptors(), 0);
    for (const auto& call : driver.calls) {
        if (call.op == "open") {
            EXPECT_EQ(call.access_mode, O_RDWR);
        }
    }
}

TEST_F(UsbBox, AFailedDisplayShowsMinusOne) {
    Script({Reply::kReady});
    MakeBox();
    session->Start();
    WaitForDisplayThread(*session);
    // No display answer was queued, so the start fails; the thread gives up after that one
    // attempt.
    EXPECT_EQ(display_manager->Starts().size(), 1u);
    EXPECT_EQ(session->DisplayNumber(), kUsbDisplayStartFailed);
}

TEST_F(UsbBox, ANodeThatGoesAwayEndsThePolling) {
    driver.answers[kUsbBoxQueryRequest] = [this](unsigned long) {
        // The query fails and takes the node with it, so the next poll cannot open it. If the
        // thread went on regardless, the wait below would not return.
        driver.nodes.clear();
        return -1;
    };
    MakeBox();
    session->Start();
    WaitForDisplayThread(*session);
    EXPECT_EQ(session->DisplayNumber(), kUsbDisplayQueryFailed);
    EXPECT_TRUE(display_manager->Starts().empty());
}

TEST_F(UsbBox, OnlyCharacterDevicesUnderDevAreOpened) {
    write_text(dir.File("node"), "");
    // A file outside /dev, the same file reached through /dev/.., and /dev itself, which is a
    // directory. substr(1) drops the leading slash, as the prefix already ends in one.
    for (std::string node :
         {dir.File("node"), std::string("/dev/../") + dir.File("node").substr(1), std::string("/dev")}) {
        MakeBox(node.c_str());
        session->Start();
        WaitForDisplayThread(*session);
        EXPECT_EQ(session->DisplayNumber(), kUsbDisplayWaiting) << node;
    }
    EXPECT_TRUE(driver.calls.empty());
    EXPECT_TRUE(display_manager->Starts().empty());
}

TEST_F(UsbBox, StopBringsBackTheLogInScreen) {
    Script({Reply::kReady});
    display_manager->Answer({":31", ":32"});
    MakeBox();
    session->Start();
    WaitForDisplayThread(*session);
    session->StartUserSession(known_user());
    EXPECT_EQ(session->State(), SESSION_AUTHORIZED);

    session->Stop();
    // The log-in screen took :31. The stop ends that display and starts another, which takes :32.
    EXPECT_EQ(display_manager->Stops(), std::vector<std::string>{":31"});
    EXPECT_EQ(display_manager->Starts().size(), 2u);
    EXPECT_EQ(session->DisplayText(), ":32");
    EXPECT_EQ(session->State(), SESSION_INITIALIZED);
}

TEST_F(UsbBox, OneDisplayWhileOneIsStarting) {
    Script({Reply::kReady});
    display_manager->Answer({":31"});
    // Holds the thread inside the display manager until Release, so the second Start and the Stop
    // both arrive while a display is being started.
    display_manager->Hold();
    MakeBox();
    session->Start();
    display_manager->WaitUntilInside();
    EXPECT_EQ(session->Start(), -1) << "a second start makes no second thread";
    session->StartUserSession(known_user());
    session->Stop();  // the thread's display becomes the log-in screen
    display_manager->Release();
    WaitForDisplayThread(*session);

    EXPECT_EQ(display_manager->Starts().size(), 1u);
    // At the time of the Stop no display was known yet, so there was none to end, and the pending
    // one is kept.
    EXPECT_TRUE(display_manager->Stops().empty());
    EXPECT_EQ(session->DisplayText(), ":31");
}

TEST_F(UsbBox, TheThreadKeepsItsSessionAlive) {
    // Set by the test while the display thread reads it, hence atomic. The nodes are cleared on
    // that thread, so the test does not touch them while it polls.
    std::atomic<bool> node_gone{false};
    driver.answers[kUsbBoxQueryRequest] = [&](unsigned long) {
        if (node_gone) driver.nodes.clear();
        return -1;
    };
    MakeBox();
    session->Start();
    // Holds no reference: it is valid only while the thread keeps the session, so it is not used
    // once node_gone is set.
    Session* raw = session.Get();
    session.Reset();  // the list lets go while the box is polled
    std::this_thread::sleep_for(60ms);
    EXPECT_TRUE(raw->DisplayThreadRunning()) << "still polling, and still alive";
    EXPECT_EQ(owner->RefCount(), 2) << "the session holds its owner";

    node_gone = true;
    // The session may vanish at any moment, so the owner's count is watched instead: 2 with the
    // session, 1 without. Gives up after 500 * 10 ms, five seconds.
    for (int i = 0; i < 500 && owner->RefCount() > 1; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(owner->RefCount(), 1) << "the thread's end destroyed the session";
}

}  // namespace
