// The device command sender against simulated devices on a private
// loopback: what each device heard (the simulator's log), what the parent
// was told, and how each transaction ends.
#include "console/commands/sender.h"
#include "console/core/hv_custom_event.h"
#include "console/core/request_sequence.h"
#include "sender_test_support.h"

#include <sys/resource.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <map>

namespace {

using namespace sender_test;
using namespace std::chrono_literals;

// The event the parent receives when a job has sent its requests, before any reset.
constexpr int kNotify = CommandEventType(ConsoleCommand::kSenderNotifyStep);
const QString kNoReply = "Client device does not reply.";
// Must match the Sender's question word for word, as the tests compare the whole text.
const QString kRestartQuestion =
    "New settings were saved successfully!\nPlease restart client device for changes to take effect.\n\n"
    "Do you want to restart the device now?";

devsim::SimFault Silent() { return {.silent = true}; }
devsim::SimFault ErrorWord(std::uint32_t word) { return {.error_word = word}; }

// One modal transaction with device 0 (device 1 is there to be another
// address).
struct ModalCase {
    const char* name;
    // Keyed by datagram type, so a device can answer the hello and still fail a later step.
    std::map<std::uint16_t, devsim::SimFault> faults{};
    int requests = 0;  // refresh-server requests queued
    bool notify = false;
    bool reset_after_job = false;
    // Replies to the restart question in order; an empty queue also means that no question may
    // appear.
    std::deque<QMessageBox::StandardButton> answers{};
    int result = 0;
    QString message{};  // the critical box, empty for none
    // Datagram types in order of arrival: 1 is the hello, 5 a reset, 16 a refresh-server request.
    std::vector<std::uint16_t> heard{};
    int notified = 0;
};

class SenderModal : public sender_test::SenderHost {};

// Each case runs one job to its end and checks the result code, the datagrams heard, the parent's
// events and the boxes. With two requests, for instance, the job sends 1, 16, 16, has nothing
// left, and ends as 256.
TEST_F(SenderModal, EndsEachTransactionAsTheDeviceAnswers) {
    // Some outcomes are easy to miss. An error word on the first of two requests ends the run, so
    // the second is not heard. A hello reply from another port of the same address counts, but one
    // from another address is ignored until the timeout. The notify event comes before the reset,
    // so it arrives even when the reset fails.
    const ModalCase cases[] = {
        {.name = "reset", .notify = true, .reset_after_job = true, .result = 256, .heard = {1, 5}, .notified = 1},
        {.name = "request then done", .requests = 2, .result = 256, .heard = {1, 16, 16}},
        {.name = "reset error word",
         .faults = {{kKeldTypeReset, ErrorWord(9)}},
         .notify = true,
         .reset_after_job = true,
         .result = 261,
         .message = "Failed to reset client device. Error 9.",
         .heard = {1, 5},
         .notified = 1},
        {.name = "request error word",
         .faults = {{kKeldTypeRefreshServers, ErrorWord(7)}},
         .requests = 2,
         .result = 260,
         .message = "Client device does not accept new settings. Error 7.",
         .heard = {1, 16}},
        {.name = "silent hello",
         .faults = {{kKeldTypeInfo, Silent()}},
         .result = 257,
         .message = kNoReply,
         .heard = {1}},
        {.name = "silent after the hello",
         .faults = {{kKeldTypeReset, Silent()}},
         .notify = true,
         .reset_after_job = true,
         .result = 257,
         .message = kNoReply,
         .heard = {1, 5},
         .notified = 1},
        {.name = "silent after a request",
         .faults = {{kKeldTypeRefreshServers, Silent()}},
         .requests = 1,
         .result = 257,
         .message = kNoReply,
         .heard = {1, 16}},
        {.name = "restart declined",
         .notify = true,
         .answers = {QMessageBox::No},
         .result = 256,
         .heard = {1},
         .notified = 1},
        {.name = "restart accepted",
         .notify = true,
         .answers = {QMessageBox::Yes},
         .result = 256,
         .heard = {1, 5},
         .notified = 1},
        {.name = "hello answered from another port",
         .faults = {{kKeldTypeInfo, {.from_other_port = true}}},
         .notify = true,
         .reset_after_job = true,
         .result = 256,
         .heard = {1, 5},
         .notified = 1},
        {.name = "hello answered from another address",
         .faults = {{kKeldTypeInfo, {.from_device = 1}}},
         .notify = true,
         .reset_after_job = true,
         .result = 257,
         .message = kNoReply,
         .heard = {1}},
        // A reply echoing another sequence (a late duplicate) does not move
        // the job on; the real answer never comes.
        {.name = "reply to another request",
         .faults = {{kKeldTypeRefreshServers, {.sequence = 4242}}},
         .requests = 1,
         .result = 257,
         .message = kNoReply,
         .heard = {1, 16}},
    };
    for (const ModalCase& c : cases) {
        SCOPED_TRACE(c.name);
        devsim::SimulatorConfig config;
        config.devices = {Device(0), Device(1)};
        config.devices[0].faults = c.faults;
        // A new simulator for each case, so its log starts empty.
        devsim::DeviceSimulator simulator(config);
        ScriptedPrompt prompt;
        prompt.answers = c.answers;
        EventRecorder parent(&simulator);

        Sender sender(&parent);
        sender.resetAfterJob = c.reset_after_job;
        const sockaddr_in address = DeviceAddress(0);
        // The Sender owns the job; this pointer is only borrowed to queue requests.
        SenderJob* job = sender.AddDevice(&address, c.notify);
        for (int at = 0; at < c.requests; ++at) ASSERT_TRUE(job->AddRequest(keld_build_refresh_servers()));
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(sender.Execute(), c.result == 256);
        EXPECT_EQ(sender.Result(), c.result);
        if (c.result == 257) {
            // The start delay of 800 ms and the reply timeout of 1000 ms add up to 1800; the bound
            // leaves 100 ms for inexact timers.
            EXPECT_GE(clock.elapsed(), 1700) << "ended before the start and reply timers";
        }

        std::vector<std::uint16_t> heard;
        for (const Heard& h : HeardBy(simulator)) {
            // Nothing may be sent to device 1, not even when it is the one that answers the hello.
            EXPECT_EQ(h.device, 0u);
            heard.push_back(h.type());
        }
        EXPECT_EQ(heard, c.heard);
        // Builds a list with the notify type repeated as often as expected; a count of 0 gives an
        // empty list.
        EXPECT_EQ(parent.types, std::vector<int>(static_cast<std::size_t>(c.notified), kNotify));

        QStringList critical;
        QStringList questions;
        // Everything that is not critical lands among the questions, so an unexpected warning
        // fails the comparison too.
        for (const auto& box : prompt.boxes) (box.kind == BoxKind::kCritical ? critical : questions) << box.text;
        EXPECT_EQ(critical, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(questions, c.answers.empty() ? QStringList() : QStringList{kRestartQuestion});
    }
}

// Checks the bytes of the hello and the reset, and that the parent is told between the two.
TEST_F(SenderModal, ResetCarriesTheHelloReplysIdentityAfterTheNotifyEvent) {
    devsim::SimulatorConfig config;
    config.devices = {Device(0)};
    devsim::DeviceSimulator simulator(config);
    EventRecorder parent(&simulator);
    Sender sender(&parent);
    sender.resetAfterJob = true;
    const sockaddr_in address = DeviceAddress(0);
    sender.AddDevice(&address, true);
    ASSERT_TRUE(sender.Execute());

    const auto heard = HeardBy(simulator);
    ASSERT_EQ(heard.size(), 2u);
    const Bytes& hello = heard[0].bytes;
    ASSERT_EQ(hello.size(), kKeldProbeSize);
    EXPECT_EQ(U32(hello, 12), kKeldMagic);
    EXPECT_EQ(U16(hello, 16), kKeldTypeInfo);
    // The last byte of the 21-byte hello.
    EXPECT_EQ(hello[20], 0);

    const Bytes& reset = heard[1].bytes;
    ASSERT_EQ(reset.size(), kKeldHeaderSize);
    EXPECT_EQ(U16(reset, 16), kKeldTypeReset);
    EXPECT_EQ(U16(reset, 18), 0) << "a reset carries no sequence";
    EXPECT_EQ(U32(reset, 20), kKeldHeaderSize);
    // These words reach the device only by way of the hello reply, which shows that the job stored
    // them and put them into the reset.
    EXPECT_EQ(U32(reset, 24), config.devices[0].identity().word1);
    EXPECT_EQ(U32(reset, 28), config.devices[0].identity().word2);
    EXPECT_EQ(simulator.device(0).resets, 1u);
    // The parent heard of the job between the hello and the reset.
    EXPECT_EQ(parent.heard_at_event, std::vector<std::size_t>{1});
}

// A queued request gets its sequence at sending time and its first eight bytes from the hello
// reply; the rest must arrive unchanged.
TEST_F(SenderModal, StampsARequestWhenItIsSentNotWhenQueued) {
    devsim::SimulatorConfig config;
    config.devices = {Device(0)};
    devsim::DeviceSimulator simulator(config);
    ScriptedPrompt prompt;
    Sender sender(nullptr);
    const sockaddr_in address = DeviceAddress(0);
    KeldDatagram request = keld_build_refresh_servers();
    // A recognisable value that must be overwritten, so a request sent with its queued sequence
    // would be noticed.
    KeldWriter(request).seek(18).u16(0x7777);
    ASSERT_TRUE(sender.AddDevice(&address, false)->AddRequest(request));
    // Others draw from the counter between queueing and sending.
    NextRequestSequence();
    // If the number were drawn at queueing, it would now lie behind the hello's instead of one
    // after it.
    NextRequestSequence();
    ASSERT_TRUE(sender.Execute());

    const auto heard = HeardBy(simulator);
    ASSERT_EQ(heard.size(), 2u);
    const std::uint16_t hello_sequence = U16(heard[0].bytes, 18);
    const Bytes& sent = heard[1].bytes;
    // The hello and the request draw in turn with nothing between them. The cast lets 65535 be
    // followed by 0.
    EXPECT_EQ(U16(sent, 18), static_cast<std::uint16_t>(hello_sequence + 1));
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 8),
              Bytes(config.devices[0].reply_prefix.begin(), config.devices[0].reply_prefix.end()));
    // Everything else is the request as queued.
    ASSERT_EQ(sent.size(), request.size());
    // Bytes 18 and 19 are skipped, as they hold the new sequence.
    EXPECT_TRUE(std::equal(sent.begin() + 8, sent.begin() + 18, request.begin() + 8));
    EXPECT_TRUE(std::equal(sent.begin() + 20, sent.end(), request.begin() + 20));
}

// Tests the bounds of the length word without a socket, so the job needs no address.
TEST(SenderJobTest, TakesARequestByItsOwnLengthWord) {
    struct Case {
        std::uint32_t length;
        std::size_t buffer;
        bool taken;
    };
    // The limits lie at 4 and at the buffer's size: 3 is one too short, and 41 is one more than
    // the 40 bytes present.
    const Case cases[] = {{3, 40, false}, {0, 40, false}, {4, 40, true}, {40, 40, true}, {41, 40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        KeldDatagram request(c.buffer, 0);
        KeldWriter(request).seek(20).u32(c.length);
        SenderJob job(nullptr, false);
        EXPECT_EQ(job.AddRequest(request), c.taken);
    }
}

// Jobs run one after the other, but a good reset reply ends the whole run, even with jobs still
// queued.
TEST_F(SenderModal, RunsJobsInOrderAndEndsOnTheFirstResetReply) {
    struct Case {
        const char* name;
        bool first_resets;
        std::vector<std::pair<std::size_t, std::uint16_t>> heard;
    };
    // In the first case device 0 takes a request and device 1 the reset. In the second, device 0
    // answers its reset and device 1 is never greeted.
    const Case cases[] = {
        {"first job sends a request", false, {{0, 1}, {0, 16}, {1, 1}, {1, 5}}},
        {"first job resets", true, {{0, 1}, {0, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devsim::SimulatorConfig config;
        config.devices = {Device(0), Device(1)};
        devsim::DeviceSimulator simulator(config);
        EventRecorder parent;
        Sender sender(&parent);
        // Set for the whole Sender, yet a job added without notify ends before it reaches the
        // reset, as the first case relies on.
        sender.resetAfterJob = true;
        const sockaddr_in first = DeviceAddress(0);
        const sockaddr_in second = DeviceAddress(1);
        SenderJob* job = sender.AddDevice(&first, c.first_resets);
        if (!c.first_resets) {
            ASSERT_TRUE(job->AddRequest(keld_build_refresh_servers()));
        }
        sender.AddDevice(&second, true);
        EXPECT_TRUE(sender.Execute());
        std::vector<std::pair<std::size_t, std::uint16_t>> heard;
        for (const Heard& h : HeardBy(simulator)) heard.emplace_back(h.device, h.type());
        EXPECT_EQ(heard, c.heard);
    }
}

TEST_F(SenderModal, UserClosingTheDialogGivesFalseWithoutMessage) {
    devsim::SimulatorConfig config;
    config.devices = {Device(0)};
    // Keeps the dialog waiting for a reply, so that there is time to close it.
    config.devices[0].faults[kKeldTypeInfo] = Silent();
    devsim::DeviceSimulator simulator(config);
    ScriptedPrompt prompt;
    Sender sender(nullptr);
    const sockaddr_in address = DeviceAddress(0);
    sender.AddDevice(&address, true);
    // Escape once the hello is out, while the reply is awaited.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Both conditions are needed: the hello must be out, and the key press needs a visible
        // dialog to close.
        if (HeardBy(simulator).empty() || !sender.isVisible()) return;
        // Stopped before the key press, so that Escape is sent once.
        poll.stop();
        QTest::keyClick(&sender, Qt::Key_Escape);
    });
    // Started before Execute, which blocks. At 10 ms a tick it fires many times within the reply
    // timeout of one second.
    poll.start(10);
    EXPECT_FALSE(sender.Execute());
    // The value of QDialog::Rejected, not the 257 that the reply timer would have left.
    EXPECT_EQ(sender.Result(), 0);
    EXPECT_TRUE(prompt.boxes.empty());
}

TEST_F(SenderModal, WithoutAJobEndsAtOnceAsSuccess) {
    ScriptedPrompt prompt;
    Sender sender(nullptr);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(sender.Execute());
    EXPECT_EQ(sender.Result(), 256);
    // The start timer takes 800 ms, so a shorter run shows that it was not awaited.
    EXPECT_LT(clock.elapsed(), 700) << "waited for the start timer";
    EXPECT_TRUE(prompt.boxes.empty());
}

// No descriptor is left for the socket: both runs end at once with 259 and
// the errno, where they would otherwise wait for the user.
TEST_F(SenderModal, WithoutASocketEndsAtOnceWithItsErrno) {
    for (const bool synchronous : {false, true}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "modal");
        ScriptedPrompt prompt;
        // The undefined-behaviour checker opens a pipe the first time it
        // checks a class's objects; let it meet a Sender before the
        // descriptor table is full.
        { const Sender warm_up(nullptr); }
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit none = saved;
        // Room for descriptors 0 to 2 only, so the next one fails with EMFILE. The hard limit
        // stays, which allows the soft one to be raised again.
        none.rlim_cur = 3;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
        // The socket is made in the constructor, so this is the one step that has to run under the
        // low limit.
        auto sender = std::make_unique<Sender>(nullptr);
        // Restored before anything else runs, since the rest of the test may need descriptors of
        // its own.
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        const sockaddr_in address = DeviceAddress(0);
        sender->AddDevice(&address, true);
        QElapsedTimer clock;
        clock.start();
        // Both runs must report the stored errno without sending. The synchronous one could
        // otherwise wait up to two seconds for its two polls.
        EXPECT_FALSE(synchronous ? sender->ExecuteSynchronously(2) : sender->Execute());
        EXPECT_LT(clock.elapsed(), 700) << "waited for a timer";
        EXPECT_EQ(sender->Result(), 259);
        EXPECT_EQ(sender->Detail(), EMFILE);
        ASSERT_EQ(prompt.boxes.size(), 1u);
        // A missing socket is told to the user with the same words as a failed send.
        EXPECT_EQ(prompt.boxes[0].text, QString("Failed to send data to client device. Error %1.").arg(EMFILE));
    }
}

class SenderCommand : public sender_test::SenderHost {};

// The firmware updater's run, and the modal run, which an accepted command
// ends as well rather than leaving the dialog open.
TEST_F(SenderCommand, SendsTheCommandOnceAfterTheHello) {
    struct Case {
        const char* name;
        std::map<std::uint16_t, devsim::SimFault> faults;
        QStringList messages;
        std::vector<std::uint16_t> heard;
        std::size_t commands;
    };
    // A refused command still counts as received by the device, hence one command in the last
    // case. Its message speaks of a reset because the reply judgement gives both the same error
    // kind.
    const Case cases[] = {
        {"accepting device", {}, {}, {1, 7}, 1},
        {"silent device", {{kKeldTypeInfo, Silent()}}, {kNoReply}, {1}, 0},
        {"command refused",
         {{kKeldTypeUpdateLatest, ErrorWord(3)}},
         {"Failed to reset client device. Error 3."},
         {1, 7},
         1},
    };
    for (const bool modal : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (modal ? ", modal" : ", synchronous"));
            devsim::SimulatorConfig config;
            config.devices = {Device(0)};
            config.devices[0].faults = c.faults;
            devsim::DeviceSimulator simulator(config);
            ScriptedPrompt prompt;
            Sender sender(nullptr);
            // Without this flag the job would end after the hello, with its command unsent.
            sender.sendCommand = true;
            const sockaddr_in address = DeviceAddress(0);
            // The bytes after the text are zero by aggregate initialisation, so the comparison at
            // the end covers the whole payload.
            std::array<std::uint8_t, kKeldCommandPayloadSize> payload{'L', 'a', 't', 'e', 's', 't'};
            sender.AddDevice(&address, false)->SetCommand(kKeldTypeUpdateLatest, payload);
            // An accepted command leaves the result at 0: false, and no box.
            EXPECT_FALSE(modal ? sender.Execute() : sender.ExecuteSynchronously(2));
            QStringList messages;
            for (const auto& box : prompt.boxes) messages << box.text;
            // The list must match exactly, so a box after an accepted command would fail here.
            EXPECT_EQ(messages, c.messages);
            std::vector<std::uint16_t> heard;
            for (const Heard& h : HeardBy(simulator)) heard.push_back(h.type());
            EXPECT_EQ(heard, c.heard);
            const auto commands = simulator.device(0).commands;
            ASSERT_EQ(commands.size(), c.commands);
            // The silent device has recorded no command, so there is nothing to compare.
            if (!commands.empty()) {
                // The payload has to arrive byte for byte, the zeros behind the text included.
                EXPECT_EQ(Bytes(commands[0].begin(), commands[0].end()), Bytes(payload.begin(), payload.end()));
            }
        }
}

}  // namespace
