// The audio channel against stand-ins of the session's sound sink (a
// listening UNIX socket) and source (a FIFO) in a private "/var/tmp".
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/session/audio_channel.h"
#include "linkwire/audio_messages.h"
#include "private_folders.h"
#include "sys/log.h"

namespace {

// The number is also part of the three paths below. Open gets only the number, so they have to
// agree.
constexpr uint32_t kStation = 4936;
constexpr const char* kSink = "/var/tmp/.pa_sound_sink_4936.fifo";
constexpr const char* kSource = "/var/tmp/.pa_sound_source_4936.fifo";
constexpr const char* kControl = "/var/tmp/.pa_sound_source_4936.ctl";
constexpr uid_t kOtherUser = 4242;

// The kind is little-endian in bytes 2 and 3, so 07 1F gives 0x1F07. A body too short to hold it
// gives 0.
uint16_t kind_of(const std::vector<uint8_t>& body) { return body.size() >= 4 ? body[2] | body[3] << 8 : 0; }

// Gives each test a private folder, a channel already opened for the station and the log collected
// in one string. The tests make the sink and the source themselves, because the moment at which a
// path appears is part of what they check.
class AudioChannelTest : public ::testing::Test {
protected:
    // The private folder comes first because the channel's paths are absolute. The log callback is
    // set before Open so that lines logged there are collected too.
    void SetUp() override {
        ASSERT_EQ(enter_private_folders({"/var/tmp"}), "");
        log_open("test", true, LOG_LEVEL_INFO);
        log_set_sink([](const char* line, void* self) { static_cast<AudioChannelTest*>(self)->log_ += line; }, this);
        channel_.Open(kStation);
    }
    void TearDown() override {
        // The callback holds a raw pointer to this fixture. log_ is declared after channel_ and so
        // is destroyed first; a line logged by the channel's destructor would otherwise be
        // appended to a dead string.
        log_set_sink(nullptr, nullptr);
        if (sink_listener_ >= 0) close(sink_listener_);
        if (sink_peer_ >= 0) close(sink_peer_);
        if (source_reader_ >= 0) close(source_reader_);
    }

    void MakeSink(const char* path = kSink) {
        // The listener is non-blocking so that AcceptSink fails at once, instead of hanging, when
        // the link has not connected.
        sink_listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path);
        ASSERT_EQ(bind(sink_listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(sink_listener_, 4), 0);
    }
    // The sink's end of the link's connection, once the link has connected.
    bool AcceptSink() {
        sink_peer_ = accept4(sink_listener_, nullptr, nullptr, SOCK_NONBLOCK);
        return sink_peer_ >= 0;
    }
    void MakeSource() {
        ASSERT_EQ(mkfifo(kSource, 0600), 0);
        // With O_NONBLOCK this open returns without waiting for a writer. It also gives the FIFO a
        // reader, without which a non-blocking open for writing fails with ENXIO.
        source_reader_ = open(kSource, O_RDONLY | O_NONBLOCK);
        ASSERT_GE(source_reader_, 0);
    }
    std::string ReadSource() {
        char bytes[4096];
        // Without a writer read returns 0, with a writer but no data -1; both become the empty
        // string.
        const ssize_t n = read(source_reader_, bytes, sizeof bytes);
        return n > 0 ? std::string(bytes, n) : "";
    }

    // One pass's body, empty when the pass had nothing to send.
    std::vector<uint8_t> Pass() {
        // The buffer has room for the largest message. ReadSink returns how many bytes of it
        // count, and 0 leaves an empty body.
        std::vector<uint8_t> body(linkwire::kAudioHeaderSize + kAudioMaxPayload);
        body.resize(channel_.ReadSink(body));
        return body;
    }
    // The next non-empty body within `passes`.
    std::vector<uint8_t> NextBody(int passes = 2000) {
        // There is no sleep between passes, so the tests measure waiting in passes and not in
        // time.
        for (int i = 0; i < passes; ++i) {
            if (auto body = Pass(); !body.empty()) return body;
        }
        return {};
    }

    AudioChannel channel_;
    std::string log_;
    int sink_listener_ = -1;
    int sink_peer_ = -1;
    int source_reader_ = -1;
};

TEST_F(AudioChannelTest, NothingIsSentUntilThePathsExist) {
    EXPECT_TRUE(NextBody(300).empty());
    MakeSource();
    // The report has to come within two passes of the source's creation, and the pass after it
    // must not repeat it.
    EXPECT_EQ(NextBody(2), linkwire::AudioSourceStateMessage(linkwire::kAudioSourceOn)) << "the source opened";
    EXPECT_TRUE(Pass().empty());
}

TEST_F(AudioChannelTest, PlayedAudioCrossesByteForByteWithinTheWindow) {
    MakeSink();
    // This pass makes the connection, so AcceptSink can succeed only after it.
    EXPECT_TRUE(Pass().empty());
    ASSERT_TRUE(AcceptSink());
    std::string played;
    // As 7 is odd, the pattern runs through all 256 byte values before it repeats, zero included.
    for (int i = 0; i < 4000; ++i) played += static_cast<char>(i * 7);
    std::string received;
    size_t written = 0;
    // Writing and reading take turns because the socket may not take all 4000 bytes at once. The
    // bound on passes turns a stall into a failed comparison instead of an endless loop.
    for (int pass = 0; pass < 20000 && received.size() < played.size(); ++pass) {
        if (written < played.size()) {
            const ssize_t n = write(sink_peer_, played.data() + written, played.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
        }
        const std::vector<uint8_t> body = Pass();
        if (body.empty()) continue;
        ASSERT_EQ(kind_of(body), linkwire::kAudioData);
        // The length word counts the whole body with its 8 bytes of header: 100 bytes of audio
        // give 108, sent as 6C 00.
        ASSERT_EQ(body[0] | body[1] << 8, static_cast<int>(body.size()));
        ASSERT_EQ(std::string(body.begin() + 4, body.begin() + 8), "CMT ");
        ASSERT_LE(body.size(), linkwire::kAudioHeaderSize + kAudioMaxPayload);
        received.append(body.begin() + 8, body.end());
    }
    EXPECT_EQ(received, played);
}

TEST_F(AudioChannelTest, FlowReportStopsAndResumesReading) {
    MakeSink();
    Pass();
    ASSERT_TRUE(AcceptSink());
    const std::string chunk(1000, 'a');
    ASSERT_EQ(write(sink_peer_, chunk.data(), chunk.size()), 1000);
    ASSERT_FALSE(NextBody().empty());

    // In 32 bits, 0xFFFFFFFF KiB times 1024 is 0xFFFFFC00, which is -1024 when taken as signed.
    for (uint32_t stop_kib : {30u, 0xFFFFFFFFu}) {  // the largest report must not wrap to a small count
        ASSERT_TRUE(channel_.Receive(linkwire::AudioFlowReport(stop_kib)));
        ASSERT_EQ(write(sink_peer_, chunk.data(), chunk.size()), 1000);
        EXPECT_TRUE(NextBody(300).empty()) << stop_kib << " KiB buffered: nothing is read";
        ASSERT_TRUE(channel_.Receive(linkwire::AudioFlowReport(28)));
        // Nothing was written since the stop, so this body holds bytes that waited in the socket
        // meanwhile.
        EXPECT_EQ(kind_of(NextBody()), linkwire::kAudioData) << "28 KiB: reading resumes";
    }
}

TEST_F(AudioChannelTest, RecordedAudioReachesTheSourceWhileEnabled) {
    MakeSource();
    ASSERT_FALSE(NextBody().empty());  // source on
    const std::vector<uint8_t> audio = {1, 2, 3, 4, 5};
    ASSERT_TRUE(channel_.Receive(linkwire::AudioMessage(linkwire::kAudioData, audio)));
    EXPECT_EQ(ReadSource(), "\x01\x02\x03\x04\x05");

    // Audio that arrives while writing is disabled is discarded, not kept: after enabling, the
    // source holds 5 bytes and not 10.
    for (bool short_form : {false, true}) {
        ASSERT_TRUE(channel_.Receive(linkwire::AudioFormatMessage(false, short_form)));
        ASSERT_TRUE(channel_.Receive(linkwire::AudioMessage(linkwire::kAudioData, audio)));
        EXPECT_EQ(ReadSource(), "") << "writing disabled, short form " << short_form;
        ASSERT_TRUE(channel_.Receive(linkwire::AudioFormatMessage(true, short_form)));
        ASSERT_TRUE(channel_.Receive(linkwire::AudioMessage(linkwire::kAudioData, audio)));
        EXPECT_EQ(ReadSource().size(), audio.size()) << "enabled again, short form " << short_form;
    }
}

TEST_F(AudioChannelTest, ShortBodiesChangeNothing) {
    MakeSource();
    NextBody();
    // This message would disable writing if it were whole, so obeying the cut one would lose the
    // byte sent at the end.
    std::vector<uint8_t> format = linkwire::AudioFormatMessage(false);
    format.resize(format.size() - 8);  // word 3 cut off
    // The second and third bodies state a length of 8 but carry only 5 and 6 bytes.
    const std::vector<std::vector<uint8_t>> bodies = {
        {0x07},
        {8, 0, 0x07, 0x1F, 'C'},
        {8, 0, 0x00, 0x21, 'C', 'M'},
        format,
    };
    for (const auto& body : bodies) EXPECT_FALSE(channel_.Receive(body)) << body.size() << " bytes";
    // True tells a whole message from a cut one; it does not mean that the kind is known.
    EXPECT_TRUE(channel_.Receive(linkwire::AudioMessage(0x1234, {})));  // unknown kinds are ignored
    ASSERT_TRUE(channel_.Receive(linkwire::AudioMessage(linkwire::kAudioData, std::vector<uint8_t>{9})));
    EXPECT_EQ(ReadSource(), "\x09") << "the cut format message did not disable the source";
}

TEST_F(AudioChannelTest, ControlFileReportsTheSourceOnAndOff) {
    MakeSource();
    ASSERT_EQ(NextBody(), linkwire::AudioSourceStateMessage(linkwire::kAudioSourceOn));
    // No control file: off within about 100 passes.
    EXPECT_EQ(NextBody(150), linkwire::AudioSourceStateMessage(linkwire::kAudioSourceOff));
    ASSERT_TRUE(channel_.Receive(linkwire::AudioMessage(linkwire::kAudioData, std::vector<uint8_t>{1})));
    EXPECT_EQ(ReadSource(), "") << "nothing is written while the source is off";
    close(open(kControl, O_CREAT | O_WRONLY, 0600));
    EXPECT_EQ(NextBody(150), linkwire::AudioSourceStateMessage(linkwire::kAudioSourceOn));
    // At about 100 passes a look-up, 250 passes cover at least two, and neither may repeat the
    // report.
    EXPECT_TRUE(NextBody(250).empty()) << "one report per change";
}

TEST_F(AudioChannelTest, SquattedPathsAreRefusedAndLoggedOnce) {
    MakeSink();
    ASSERT_EQ(chown(kSink, kOtherUser, kOtherUser), 0);
    // The link leads to a real FIFO, so the path would look right to a check that follows it.
    ASSERT_EQ(mkfifo("/var/tmp/elsewhere", 0600), 0);
    ASSERT_EQ(symlink("/var/tmp/elsewhere", kSource), 0);
    // 300 passes cover several look-ups, which gives a repeated log line the chance to show.
    EXPECT_TRUE(NextBody(300).empty());
    EXPECT_EQ(accept4(sink_listener_, nullptr, nullptr, SOCK_NONBLOCK), -1) << "no connection to the sink";
    EXPECT_NE(log_.find("Refused audio path /var/tmp/.pa_sound_sink_4936.fifo: owned by another user (owner 4242)"),
              std::string::npos)
        << log_;
    EXPECT_NE(log_.find("Refused audio path /var/tmp/.pa_sound_source_4936.fifo: not of its kind"), std::string::npos)
        << log_;
    size_t lines = 0;
    for (size_t at = log_.find("Refused"); at != std::string::npos; at = log_.find("Refused", at + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << "once each: " << log_;

    // The session's own user may own it.
    channel_.SetSessionUser(kOtherUser);
    // The sink is the one refused above: a refusal does not stick, and the path is judged again on
    // a later look-up.
    Pass();
    EXPECT_TRUE(AcceptSink());
}

// A link that sleeps looks at the paths only when their folder changes or
// the control tick asks, never on every pass.
TEST_F(AudioChannelTest, WhenAskedThePathsAreSeenThroughTheirFolderOrTheControlTick) {
    channel_.LookUpWhenAsked();
    ASSERT_GE(channel_.FolderDescriptor(), 0);
    EXPECT_TRUE(Pass().empty());
    MakeSource();
    EXPECT_TRUE(NextBody(300).empty()) << "no look-up before the change is taken";
    channel_.TakeFolderChanges();
    EXPECT_EQ(NextBody(2), linkwire::AudioSourceStateMessage(linkwire::kAudioSourceOn));

    // The control file is looked at on the control tick.
    EXPECT_TRUE(NextBody(300).empty());
    // There is still no control file, so the look-up asked for here turns the source from on to
    // off.
    channel_.AskLookUp();
    EXPECT_EQ(NextBody(2), linkwire::AudioSourceStateMessage(linkwire::kAudioSourceOff));

    MakeSink();
    EXPECT_FALSE(channel_.WantsSink());
    channel_.TakeFolderChanges();
    Pass();
    ASSERT_TRUE(AcceptSink());
    EXPECT_TRUE(channel_.WantsSink());
    // The connection stays open; it is only not wanted while the report stands at the stop mark.
    ASSERT_TRUE(channel_.Receive(linkwire::AudioFlowReport(30)));
    EXPECT_FALSE(channel_.WantsSink()) << "the device's buffer is full: the loop need not wake for the sink";
}

TEST_F(AudioChannelTest, OpenAndCloseRemoveThePaths) {
    MakeSource();
    close(open(kControl, O_CREAT | O_WRONLY, 0600));
    MakeSink();
    channel_.Open(kStation);
    struct stat st {};
    for (const char* path : {kSink, kSource, kControl}) EXPECT_NE(lstat(path, &st), 0) << path;
    // Open removed the socket's name but not this listener. It is closed here so that MakeSink can
    // bind a new one, which would fail if the old name were still there.
    close(sink_listener_);
    sink_listener_ = -1;
    MakeSink();
    // The pass lets the channel connect first, so Close is tested with a sink in use.
    Pass();
    channel_.Close();
    EXPECT_NE(lstat(kSink, &st), 0);
}

}  // namespace
