// The endpoint library on real FIFOs in a private "/var/run".
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "hvxhid.h"
#include "private_folders.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kId = "4936";

// Holds both ends as members so that TearDown closes them and removes their paths even after an
// ASSERT has left a test early. The starting values, -1 and no path, make closing an unused
// endpoint do nothing.
class HvxhidTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(enter_private_folders({"/run"}), ""); }
    void TearDown() override {
        hvxhid_close_endpoint(&reader_);
        hvxhid_close_endpoint(&writer_);
    }

    HvxhidEndpoint reader_{-1, ""};
    HvxhidEndpoint writer_{-1, ""};
    char error_[HVXHID_ERROR_SIZE] = "";
};

TEST_F(HvxhidTest, PathsByType) {
    const struct {
        int type;
        const char* path;
    } cases[] = {
        {HVXHID_MOUSE, "/var/run/hvxh4936m.sock"},
        {HVXHID_KEYBOARD, "/var/run/hvxh4936k.sock"},
        {HVXHID_HIDCTL, "/var/run/hvxh4936h.sock"},
    };
    for (const auto& c : cases) {
        char path[HVXHID_PATH_SIZE];
        ASSERT_TRUE(hvxhid_endpoint_path(path, c.type, kId, error_));
        EXPECT_STREQ(path, c.path);
    }
    char path[HVXHID_PATH_SIZE];
    // 3 is one past HVXHID_HIDCTL, the last valid type.
    EXPECT_FALSE(hvxhid_endpoint_path(path, 3, kId, error_));
    EXPECT_STREQ(error_, "Unknown device");
    // 13 + 100 + 6 = 119 characters do not fit in the 108 bytes of a path.
    EXPECT_FALSE(hvxhid_endpoint_path(path, HVXHID_MOUSE, std::string(100, '9').c_str(), error_));
}

TEST_F(HvxhidTest, ReadEndpointIsAFreshOwnerOnlyFifo) {
    // Without a umask the stale file really gets mode 0666, so the 0600 found later can only
    // belong to the new FIFO.
    const mode_t old_mask = umask(0);
    {  // a stale file in the way
        int stale = open("/var/run/hvxh4936k.sock", O_CREAT | O_WRONLY, 0666);
        ASSERT_GE(stale, 0);
        close(stale);
    }
    ASSERT_TRUE(hvxhid_create_keyboard_read_endpoint(kId, &reader_, error_)) << error_;
    umask(old_mask);
    struct stat st {};
    ASSERT_EQ(stat("/var/run/hvxh4936k.sock", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The mask drops the file type bits and keeps the permissions together with the set-id and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    hvxhid_close_endpoint(&reader_);
    EXPECT_NE(access("/var/run/hvxh4936k.sock", F_OK), 0) << "closing removes the path";
}

TEST_F(HvxhidTest, RecordsCrossWholeWithZerosAfterTheUsedBytes) {
    struct Case {
        int type;
        bool (*send)(HvxhidEndpoint*, const HvxhidRecord*, char*);
        uint32_t command;
        size_t used;
    };
    // Pairs each send function with its endpoint type, its command and the number of bytes it may
    // pass on.
    const Case cases[] = {
        {HVXHID_KEYBOARD, hvxhid_send_keyboard_event, HVXHID_CMD_KEYBOARD, HVXHID_KEYBOARD_USED},
        {HVXHID_MOUSE, hvxhid_send_mouse_event, HVXHID_CMD_MOUSE, HVXHID_MOUSE_USED},
        {HVXHID_HIDCTL, hvxhid_send_record, HVXHID_CMD_HIDCTL, HVXHID_HIDCTL_USED},
    };
    for (const Case& c : cases) {
        // The reader comes first, or the writer's non-blocking open would fail. O_RDWR is used for
        // the hidctl type as well, unlike in its own create function.
        ASSERT_TRUE(hvxhid_create_read_endpoint(c.type, kId, &reader_, error_, O_RDWR)) << error_;
        ASSERT_TRUE(hvxhid_create_event_endpoint(c.type, kId, &writer_, error_)) << error_;
        HvxhidRecord sent;
        std::memset(&sent, 0xAB, sizeof sent);  // bytes past the used part must not travel
        sent.command = c.command;

        ASSERT_TRUE(c.send(&writer_, &sent, error_)) << error_;
        // The 8 spare bytes would expose a write longer than a record, which a buffer of exact
        // size would cut off.
        uint8_t raw[HVXHID_RECORD_SIZE + 8];
        ASSERT_EQ(read(reader_.descriptor, raw, sizeof raw), HVXHID_RECORD_SIZE) << "one whole record per read";
        EXPECT_EQ(std::memcmp(raw, &sent, c.used), 0);
        for (size_t i = c.used; i < HVXHID_RECORD_SIZE; ++i) ASSERT_EQ(raw[i], 0) << "byte " << i;

        // The raw read consumed the first record, so a second one is sent to go through
        // hvxhid_receive_event.
        ASSERT_TRUE(c.send(&writer_, &sent, error_));
        HvxhidRecord got{};
        int command = 0;
        ASSERT_TRUE(hvxhid_receive_event(&reader_, &command, &got, error_)) << error_;
        EXPECT_EQ(command, static_cast<int>(c.command));
        // Both ends carry the same path, so the first close already removes it and the second
        // finds nothing to unlink. The next round starts with a new FIFO.
        hvxhid_close_endpoint(&writer_);
        hvxhid_close_endpoint(&reader_);
    }
}

TEST_F(HvxhidTest, ReceiveRefusesUnknownCommandsAndEmptyReads) {
    ASSERT_TRUE(hvxhid_create_hidctl_read_endpoint(kId, &reader_, error_)) << error_;
    ASSERT_TRUE(hvxhid_create_hid_event_endpoint(kId, &writer_, error_)) << error_;
    HvxhidRecord record{};
    // 7 is none of the known commands 1, 160 and 176. The send does not look at it, so the refusal
    // must come from the receiver.
    record.command = 7;
    ASSERT_TRUE(hvxhid_send_record(&writer_, &record, error_));
    int command = 0;
    EXPECT_FALSE(hvxhid_receive_event(&reader_, &command, &record, error_));
    EXPECT_EQ(command, -1);
    EXPECT_STREQ(error_, "Unknown command");

    // Non-blocking and nothing written: the read error's text.
    EXPECT_FALSE(hvxhid_receive_event(&reader_, &command, &record, error_));
    EXPECT_STREQ(error_, strerror(EAGAIN));

    // Without the last writer the read returns 0 instead of EAGAIN. The path is gone too, but the
    // reader's open descriptor goes on working.
    hvxhid_close_endpoint(&writer_);
    EXPECT_FALSE(hvxhid_receive_event(&reader_, &command, &record, error_));
    EXPECT_STREQ(error_, "Empty message");
}

TEST_F(HvxhidTest, EventEndpointNeedsTheFifo) {
    EXPECT_FALSE(hvxhid_create_mouse_event_endpoint(kId, &writer_, error_));
    EXPECT_EQ(std::string(error_), std::string(strerror(ENOENT)) + " for /var/run/hvxh4936m.sock");
    EXPECT_FALSE(hvxhid_create_event_endpoint(HVXHID_MOUSE, kId, nullptr, error_));
    EXPECT_STREQ(error_, "Endpoint is NULL");
    // A FIFO without a reader cannot be opened for non-blocking writes.
    ASSERT_EQ(mkfifo("/var/run/hvxh4936m.sock", 0600), 0);
    EXPECT_FALSE(hvxhid_create_mouse_event_endpoint(kId, &writer_, error_));
    unlink("/var/run/hvxh4936m.sock");
}

TEST_F(HvxhidTest, WaitEndsAtOnceForAnExistingEndpoint) {
    ASSERT_TRUE(hvxhid_create_mouse_read_endpoint(kId, &reader_, error_));
    // The FIFO was opened before the watch existed, so no event will come: only the access check
    // after the watch can end this wait.
    EXPECT_TRUE(hvxhid_wait_for_mouse_socket(kId, error_)) << error_;
}

TEST_F(HvxhidTest, WaitEndsWhenTheDriverOpensItsEndpoint) {
    std::atomic<bool> done{false};
    // Needs no atomic: the waiter writes it before it ends, and it is read only after the join.
    bool result = false;
    std::thread waiter([&] {
        result = hvxhid_wait_for_keyboard_socket(kId, error_);
        done = true;
    });
    std::this_thread::sleep_for(100ms);
    // Another endpoint opening does not end the wait.
    ASSERT_TRUE(hvxhid_create_mouse_read_endpoint(kId, &writer_, error_));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(done);
    // The waiter may write to error_ until it is joined, so this thread uses a buffer of its own.
    char own_error[HVXHID_ERROR_SIZE];
    ASSERT_TRUE(hvxhid_create_keyboard_read_endpoint(kId, &reader_, own_error));
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(done);
    waiter.join();
    EXPECT_TRUE(result);
}

TEST_F(HvxhidTest, SignalEndsTheWaitWithoutText) {
    struct sigaction action {};
    // An empty handler is enough to interrupt a system call. Without one, SIGUSR1 would end the
    // whole test process.
    action.sa_handler = [](int) {};
    struct sigaction old {};
    sigaction(SIGUSR1, &action, &old);  // no SA_RESTART: the read fails with EINTR
    std::atomic<bool> done{false};
    bool result = true;
    // Text put there beforehand shows that the wait itself empties the buffer.
    std::strcpy(error_, "unchanged");
    std::thread waiter([&] {
        result = hvxhid_wait_for_keyboard_socket(kId, error_);
        done = true;
    });
    // Signals until one lands in the wait; a loaded machine may take a while
    // to bring the waiter that far.
    const auto end = std::chrono::steady_clock::now() + 30s;
    // A signal that arrives before the waiter blocks interrupts nothing, so one is sent every 10
    // ms until the wait is over.
    while (!done && std::chrono::steady_clock::now() < end) {
        pthread_kill(waiter.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(10ms);
    }
    char own_error[HVXHID_ERROR_SIZE];
    if (!done) hvxhid_create_keyboard_read_endpoint(kId, &reader_, own_error);  // lets the join end
    waiter.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_FALSE(result);
    EXPECT_STREQ(error_, "");
}

// Every link process on the host draws on one user's inotify instances: a
// link that cannot get one still finds its endpoint.
TEST_F(HvxhidTest, WithoutAnInotifyInstanceTheWaitLooksForTheEndpoint) {
    // A child process takes the lowered descriptor limit, so the test program keeps its own. It
    // leaves through _exit, which skips the exit handlers inherited from the parent; codes 10, 11
    // and 12 tell which step failed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No descriptor left: inotify_init1 fails with EMFILE, as at the
        // limit. The child makes no thread and nothing else that needs one.
        const rlimit few{64, 64};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(10);
        // Uses up each descriptor below the limit of 64; the loop ends when open fails.
        while (open("/dev/null", O_RDONLY) >= 0) {
        }
        // Makes sure the limit really bites; otherwise the test could pass through inotify without
        // touching the fallback.
        if (inotify_init1(IN_CLOEXEC) >= 0 || errno != EMFILE) _exit(11);
        char error[HVXHID_ERROR_SIZE] = "";
        _exit(hvxhid_wait_for_keyboard_socket(kId, error) ? 0 : 12);
    }
    // The driver's endpoint comes while the child waits.
    std::this_thread::sleep_for(300ms);
    // The FIFO is only made, not opened: the polling wait asks for a writable path, where the
    // inotify wait needs an open.
    EXPECT_EQ(mkfifo("/var/run/hvxh4936k.sock", 0600), 0);
    // -1 does not count as a normal exit in WIFEXITED, so a child still running at the deadline is
    // killed and reaped below.
    int status = -1;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    if (!WIFEXITED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the wait never ended";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
