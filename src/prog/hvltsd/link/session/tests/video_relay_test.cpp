// The video relay over a real station segment (own IPC namespace), driven by
// the synthetic display driver: first with an encoder that records what the
// relay tells it, then with the real encoder and the reference decoder, whose
// frame must equal the segment's after every change.
#include "link/session/video_relay.h"

#include <gtest/gtest.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cellstream/cell_decoder.h"
#include "kdrv/stream_notice.h"
#include "kdrv/vdev_ring.h"
#include "link/common/tick_flags.h"
#include "link/session/station_send_work.h"
#include "link/session/stream_notice_socket.h"
#include "link/testing/link_test_support.h"
#include "link/testing/setup_record.h"
#include "screen_encoder.h"
#include "segproducer/ipc_namespace.h"
#include "segproducer/segment_producer.h"
#include "temp_dir.h"
#include "videodev/video_device.h"

namespace {

// Drives the video and stream relays over a real shared segment, with a SegmentProducer changing
// the screen as the display driver would. Start creates the device, attaches the producer, builds
// the link's segment and send work, and connects them to a socket pair. A test then changes shared
// memory, runs a pass on its own thread and lets Drain split what arrived into messages for each
// slot. The first group of tests checks the calls an encoder receives, the stream tests check
// message bytes and the notice socket, and the last group decodes the real encoder's output and
// compares pixels.
constexpr uint32_t kStation = 5120;
constexpr uint32_t kKeldModel = 500;   // palette, no stream area
constexpr uint32_t kDravModel = 2000;  // stream area, no palette

class RecordingEncoder : public NullScreenEncoder {
public:
    explicit RecordingEncoder(std::vector<std::string>& calls) : calls_(calls) {}
    void SetMode(uint32_t w, uint32_t h, uint32_t b) override { Add("SetMode", w, h, b); }
    void SetPalette(uint32_t first, std::span<const uint32_t> entries) override {
        Add("SetPalette", first, entries.size(), entries.front(), entries.back());
    }
    void SetCursorShape(int32_t hot_x, int32_t hot_y, std::span<const uint8_t> masks) override {
        // Kept apart from the call list, which holds only the hot spot, so tests can look at the
        // mask and image bytes.
        shape.assign(masks.begin(), masks.end());
        Add("SetCursorShape", hot_x, hot_y);
    }
    void MoveCursor(int32_t x, int32_t y, bool visible) override { Add("MoveCursor", x, y, visible); }
    void AddDirtyRect(const EncoderRect& r) override { Add("AddDirtyRect", r.x0, r.y0, r.x1, r.y1); }
    bool CopyRect(const EncoderRect& r, int32_t sx, int32_t sy) override {
        Add("CopyRect", r.x0, r.y0, r.x1, r.y1, sx, sy);
        // Refusing lets a test see the relay fall back to marking the destination dirty.
        return accept_copies;
    }
    // Hands out one-byte packets until the count set by the test is used up; 0 tells the relay
    // that nothing is waiting.
    int BuildPacket(std::span<uint8_t> out) override {
        if (packets == 0) return 0;
        --packets;
        out[0] = 0x42;
        return 1;
    }

    // Two-byte blocks, counted separately from the packets, so a test can tell the two kinds apart
    // in the order they arrive.
    int BuildJpegCellsBlock(std::span<uint8_t> out) override {
        if (jpeg_blocks == 0) return 0;
        --jpeg_blocks;
        out[0] = 0xC1;
        out[1] = 0xF0;
        return 2;
    }

    int packets = 0;
    int jpeg_blocks = 0;
    bool accept_copies = false;
    std::vector<uint8_t> shape;

private:
    // Joins the name and the values with spaces, so expectations can be written as plain text. A
    // bool is printed as a number: a visible cursor at 100,50 gives "MoveCursor 100 50 1".
    template <typename... T>
    void Add(const char* name, T... values) {
        std::string call = name;
        ((call += " " + std::to_string(values)), ...);
        calls_.push_back(call);
    }
    std::vector<std::string>& calls_;
};

class VideoRelayTest : public IpcNamespaceTest {
protected:
    // Takes things down in reverse order of use: the send work refers to the segment and the link,
    // and the segment uses the device's memory, so the device and the sockets go last.
    void TearDown() override {
        work_.reset();
        segment_.reset();
        if (device_) vdev_release(device_);
        for (int fd : pair_)
            if (fd >= 0) close(fd);
    }

    // A device, the producer on it and the link's segment with its send work.
    void Start(uint32_t model, uint32_t width, uint32_t height, uint32_t depth, ScreenEncoderFactory factory,
               uint32_t features = 0) {
        uint8_t info[VDEV_INFO_SIZE] = {};
        std::vector<uint32_t> modes(kVideoDeviceModeCount, 0);
        int queue = -1;
        device_ = CreateVideoDevice(&queue, kStation, model, width, height, depth, 0, modes.data(), info);
        ASSERT_NE(device_, nullptr);
        // The producer attaches to the same segment by station id, so what it draws is what the
        // relay reads.
        ASSERT_TRUE(producer_.Attach(kStation)) << producer_.Error();

        const SessionSetupRecord record = MakeSetupRecord(kStation, width, height, depth, features);

        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
        // One thread both sends and reads, and Drain runs only after a pass has returned, so the
        // output of a pass has to fit in the socket buffers. The FORCE options can exceed the
        // system's limit but need CAP_NET_ADMIN; their results are not checked.
        const int big = 8 << 20;
        setsockopt(pair_[0], SOL_SOCKET, SO_SNDBUFFORCE, &big, sizeof big);
        setsockopt(pair_[1], SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
        // Comes before the segment, which takes the slot table inside it by reference.
        link_.reset(new SlotLink{state_, pair_[0], SetupSlots(record), nullptr});
        StationSegmentOptions options;
        options.korrel_conf = folder_.File("korrel.conf");
        options.create_encoder = std::move(factory);
        segment_ = std::make_unique<StationSegment>(record, link_->slots, options);
        ASSERT_TRUE(segment_->Ready());
        work_ = std::make_unique<StationSendWork>(*link_, *segment_);
        // The link sends only while it runs and is not suspended. No Run loop is started here, so
        // the test sets both states by hand.
        state_.running.store(1);
        state_.sending_suspended.store(0);
    }

    // One video tick and the passes that continue it.
    void Tick() {
        // Sets the video bit without disturbing others. A pass sends a bounded number of packets
        // and leaves kTickVideoMore set when there may be more, so the loop drains and repeats
        // until that bit is gone.
        state_.tick_flags.fetch_or(kTickVideo);
        do {
            work_->RelayVideo();
            Drain();
        } while (state_.tick_flags.load() & kTickVideoMore);
    }

    // Video bodies that reached the device so far.
    void Drain() {
        uint8_t chunk[65536];
        for (ssize_t n; (n = recv(pair_[1], chunk, sizeof chunk, MSG_DONTWAIT)) > 0;)
            stream_.insert(stream_.end(), chunk, chunk + n);
        // A read can end in the middle of a message. Complete messages are cut off the front of
        // stream_, and a partial header or body stays there for the next call.
        while (stream_.size() >= kSlotHeaderSize) {
            // Bodies from slot 3 are filed as stream messages and those from any other slot as
            // video, each without its header.
            const SlotHeader header = DecodeSlotHeader(std::span(stream_).first<kSlotHeaderSize>());
            if (stream_.size() < kSlotHeaderSize + header.length) break;
            (header.slot == 3 ? stream_bodies_ : bodies_)
                .emplace_back(stream_.begin() + kSlotHeaderSize, stream_.begin() + kSlotHeaderSize + header.length);
            stream_.erase(stream_.begin(), stream_.begin() + kSlotHeaderSize + header.length);
        }
    }

    // Refers straight into shared memory, so a field written through it is what the relay reads on
    // its next pass. Valid only after the producer has attached.
    VdevRecord& Record() { return *producer_.Record(); }

    LogCapture log_;
    TempDir folder_;
    LinkState state_;
    VirtualDevice* device_ = nullptr;
    SegmentProducer producer_;
    int pair_[2] = {-1, -1};
    std::unique_ptr<SlotLink> link_;
    std::unique_ptr<StationSegment> segment_;
    std::unique_ptr<StationSendWork> work_;
    std::vector<uint8_t> stream_;
    std::vector<std::vector<uint8_t>> bodies_;         // video slot
    std::vector<std::vector<uint8_t>> stream_bodies_;  // stream slot
};

// ---- What the relay tells the encoder ----

class RelayCallsTest : public VideoRelayTest {
protected:
    void Start(uint32_t model, uint32_t depth) {
        VideoRelayTest::Start(model, 640, 480, depth, [this] {
            auto encoder = std::make_unique<RecordingEncoder>(calls_);
            // Ownership goes to the segment; the raw pointer lets a test set the packet counts and
            // stays valid until TearDown resets the segment.
            encoder_ = encoder.get();
            return encoder;
        });
        // Drops the calls made while the segment was set up, so tests see only what the relay
        // causes.
        calls_.clear();
    }
    std::vector<std::string> TickCalls() {
        calls_.clear();
        Tick();
        return calls_;
    }

    std::vector<std::string> calls_;
    RecordingEncoder* encoder_ = nullptr;
};

TEST_F(RelayCallsTest, FirstPassSendsCursorScreenAndPaletteThenTheCounterFolds) {
    ASSERT_NO_FATAL_FAILURE(Start(kKeldModel, 8));
    // A pass sends two packets, so three of them need one continuation pass.
    encoder_->packets = 3;
    const auto calls = TickCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "SetCursorShape 0 0");
    // Every change word starts as 0xA5A5A5A5: entries 0 to 255.
    EXPECT_EQ(calls[1].rfind("SetPalette 0 256 ", 0), 0u) << calls[1];
    // A cursor hidden so far is sent transparent.
    ASSERT_EQ(encoder_->shape.size(), 256u);
    // The shape is two planes of 128 bytes, mask first and image second. A mask of ones with an
    // image of zeros leaves the screen under the cursor unchanged.
    EXPECT_EQ(std::count(encoder_->shape.begin(), encoder_->shape.begin() + 128, 0xFF), 128);
    EXPECT_EQ(std::count(encoder_->shape.begin() + 128, encoder_->shape.end(), 0), 128);
    EXPECT_EQ(bodies_.size(), 3u) << "two packets, then the continuation pass";
    // The segment starts the counter at the number of cells, 80 * 60 = 4800 for this screen, and
    // the relay takes that amount off again once its round is done.
    EXPECT_EQ(Record().change_counter, 0u) << "nothing was added during the round";

    // A later change is taken and folded away once its round is done.
    producer_.FillRect(0, 0, 8, 8, 3);
    ASSERT_NE(Record().change_counter, 0u);
    encoder_->packets = 1;
    Tick();
    EXPECT_EQ(bodies_.size(), 4u);
    EXPECT_EQ(Record().change_counter, 0u);
    // With the counter back at 0 and no other change pending, a tick must reach the encoder with
    // no recorded call at all.
    EXPECT_TRUE(TickCalls().empty()) << "nothing changed, nothing asked";
}

TEST_F(RelayCallsTest, AJpegCellsBlockGoesAsItsOwnMessageBeforeItsPacket) {
    ASSERT_NO_FATAL_FAILURE(Start(kDravModel, 16));
    encoder_->packets = 2;
    encoder_->jpeg_blocks = 1;
    Tick();
    // One block and two packets make three messages. The block has to arrive first, and the second
    // packet follows without a block because the count is used up.
    ASSERT_EQ(bodies_.size(), 3u);
    EXPECT_EQ(bodies_[0], (std::vector<uint8_t>{0xC1, 0xF0}));
    EXPECT_EQ(bodies_[1], std::vector<uint8_t>{0x42});
    EXPECT_EQ(bodies_[2], std::vector<uint8_t>{0x42});
}

TEST_F(RelayCallsTest, PaletteRangeCursorMovesAndShapes) {
    ASSERT_NO_FATAL_FAILURE(Start(kKeldModel, 8));
    // Uses up the initial cursor and palette, which would otherwise appear among the calls checked
    // below. Several tests after this one start the same way.
    Tick();
    const uint32_t red = 0xFF0000, blue = 0x0000FF;
    ASSERT_TRUE(producer_.SetPalette(3, 1, &red));
    ASSERT_TRUE(producer_.SetPalette(200, 1, &blue));
    // Two separate changes go out as one range from the first to the last changed entry: 3 to 200
    // is 200 - 3 + 1 = 198 entries. The range begins with red, 0xFF0000 = 16711680, and ends with
    // blue, 255.
    EXPECT_EQ(TickCalls(), std::vector<std::string>{"SetPalette 3 198 16711680 255"});

    uint8_t image[VDEV_CURSOR_PLANE_BYTES], mask[VDEV_CURSOR_PLANE_BYTES];
    std::memset(image, 0x0F, sizeof image);
    std::memset(mask, 0xF0, sizeof mask);
    ASSERT_TRUE(producer_.SetCursor(image, mask, 4, 5, true));
    // Setting the cursor brings the shape alone; the position is sent only when it changes, as the
    // next step shows.
    EXPECT_EQ(TickCalls(), std::vector<std::string>{"SetCursorShape 4 5"});
    EXPECT_EQ(encoder_->shape[0], 0xF0) << "mask first";
    EXPECT_EQ(encoder_->shape[128], 0x0F) << "then the image";

    producer_.MoveCursor(100, 50);
    EXPECT_EQ(TickCalls(), std::vector<std::string>{"MoveCursor 100 50 1"});
    // Without a valid cursor a move is not followed.
    __atomic_fetch_and(&Record().flags, ~VDEV_FLAG_CURSOR_VALID, __ATOMIC_SEQ_CST);
    producer_.MoveCursor(10, 10);
    EXPECT_TRUE(TickCalls().empty());
}

TEST_F(RelayCallsTest, BadCursorHotSpotIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Start(kDravModel, 16));
    Tick();
    uint8_t planes[VDEV_CURSOR_PLANE_BYTES] = {};
    ASSERT_TRUE(producer_.SetCursor(planes, planes, 3, 3, true));
    // Overwrites the hot spot in shared memory after the producer has announced the cursor, so the
    // relay meets the bad value when it takes the shape, and must log it without calling the
    // encoder.
    Record().hot_x = 4000;
    EXPECT_TRUE(TickCalls().empty());
    EXPECT_TRUE(log_.Contains("cursor hot spot"));
}

TEST_F(RelayCallsTest, CopyEntries) {
    ASSERT_NO_FATAL_FAILURE(Start(kDravModel, 16));
    Tick();
    struct Case {
        int x0, y0, x1, y1, dx, dy;
        bool accept;
        std::vector<std::string> expected;
    };
    // The source is the destination's corner plus the offset: 10 + 5 = 15 and 20 - 4 = 16. In the
    // third case the source starts at 600 + 100 = 700, beyond the 640 columns, but the destination
    // is valid, so it is still marked dirty. An invalid destination brings no call at all.
    const Case cases[] = {
        {10, 20, 50, 60, 5, -4, true, {"CopyRect 10 20 50 60 15 16"}},
        {10, 20, 50, 60, 5, -4, false, {"CopyRect 10 20 50 60 15 16", "AddDirtyRect 10 20 50 60"}},
        // A source off the screen is never offered to the encoder.
        {600, 0, 640, 10, 100, 0, true, {"AddDirtyRect 600 0 640 10"}},
        // Destinations off the screen or empty are refused.
        {600, 0, 700, 10, 0, 0, true, {}},
        {-5, 0, 10, 10, 0, 0, true, {}},
        {20, 20, 20, 30, 0, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " accept " + std::to_string(c.accept));
        encoder_->accept_copies = c.accept;
        // The entry as the driver writes it: three pairs of signed 16-bit values.
        const auto pair = [](int low, int high) {
            // Each value is cut to 16 bits before the halves are joined, otherwise the sign bits
            // of a negative low value would spill into the high half. The pair 5 and -4 becomes
            // 0xFFFC0005.
            return static_cast<uint16_t>(low) | static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16;
        };
        const uint32_t args[3] = {pair(c.x0, c.y0), pair(c.x1, c.y1), pair(c.dx, c.dy)};
        ASSERT_TRUE(producer_.PushCommand(VDEV_CMD_DAMAGE, args, 3));
        EXPECT_EQ(TickCalls(), c.expected);
    }
}

TEST_F(RelayCallsTest, ModeEntriesAreCheckedAgainstTheSegment) {
    ASSERT_NO_FATAL_FAILURE(Start(kDravModel, 16));
    Tick();
    ASSERT_TRUE(producer_.SetMode(800, 600, 24));
    EXPECT_EQ(TickCalls(), std::vector<std::string>{"SetMode 800 600 24"});

    struct Case {
        uint32_t width, height, bits, cell;
    };
    // A 1920x1080x32 screen would take 8,294,400 bytes. A cell size of 1 turns 640x480 into
    // 307,200 cells where a size of 8 gives 4800. A cell size of 0 allows no division into cells,
    // and a width of 0 leaves no screen.
    for (const Case c : {Case{1920, 1080, 32, 8},  // beyond the frame buffer
                         Case{800, 600, 12, 8}, Case{0, 600, 16, 8}, Case{800, 600, 16, 0},
                         Case{640, 480, 16, 1}}) {  // more cells than the map holds
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
        Record().width = c.width;
        Record().height = c.height;
        Record().bits_per_pixel = c.bits;
        Record().cell_size = c.cell;
        // The entry carries no arguments: it only tells the relay to look at the mode fields in
        // the record, which is why they are written first.
        ASSERT_TRUE(producer_.PushCommand(VDEV_CMD_MODE, nullptr, 0));
        EXPECT_TRUE(TickCalls().empty());
        EXPECT_TRUE(log_.Contains("does not fit the segment"));
    }
    // The relay kept the last good mode: a copy inside it is still followed.
    Record().cell_size = 8;
    // The record still says 640x480 from the last refused case, so a rectangle of 800x600 passes
    // only if the relay measures it against its own kept mode.
    ASSERT_TRUE(producer_.PushCommand(VDEV_CMD_DAMAGE, std::array<uint32_t, 3>{0, (600u << 16) | 800u, 0}.data(), 3));
    // The encoder refuses copies here and a dirty rectangle follows, so only the first call is
    // compared.
    EXPECT_EQ(TickCalls().front(), "CopyRect 0 0 800 600 0 0");
}

TEST_F(RelayCallsTest, CorruptRingEntryIsRefusedAndTheRingGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Start(kDravModel, 16));
    Tick();
    ASSERT_TRUE(producer_.PushCommand(VDEV_CMD_MODE, nullptr, 0));
    // The entry's length word now runs far past the ring.
    auto* words = static_cast<uint32_t*>(producer_.Base());
    VdevHeader* header = vdev_header_at(producer_.Base(), producer_.MappedSize());
    // Ring indexes count 32-bit words from the start of the segment. The producer has just queued
    // one entry, so the read index points at that entry's first word.
    words[header->rings[0].read_index] = 0x7FFFFFF0;
    EXPECT_TRUE(TickCalls().empty());
    EXPECT_TRUE(log_.Contains("corrupt command ring entry"));

    // The relay must find its place again after the refusal, so that a new entry is read normally.
    ASSERT_TRUE(producer_.SetMode(800, 600, 16));
    EXPECT_EQ(TickCalls(), std::vector<std::string>{"SetMode 800 600 16"});

    // A broken descriptor: refused on every pass, logged once.
    header->rings[0].limit = 0xFFFFFFF0;
    const auto reports = [&] {
        const auto lines = log_.Lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.find("corrupt command ring") != line.npos; });
    };
    // The corrupt entry above has already logged a matching line, so the check counts the growth:
    // two passes over the broken descriptor add a single line.
    const auto before = reports();
    Tick();
    Tick();
    EXPECT_EQ(reports(), before + 1);
}

// ---- The stream slot ----

uint32_t Word(const std::vector<uint8_t>& body, size_t offset) {
    // A word that would run past the body reads as 0, so a short message fails a comparison
    // instead of being read out of bounds.
    uint32_t word = 0;
    if (offset + 4 <= body.size()) std::memcpy(&word, body.data() + offset, 4);
    return word;
}

class StreamTest : public VideoRelayTest {
protected:
    static constexpr uint32_t kStreamId = 0x11001100;

    void Start(uint32_t features) {
        // Uses the Drav model because a Keld device has no stream area, and an encoder that does
        // nothing, since these tests are about the stream slot.
        VideoRelayTest::Start(
            kDravModel, 640, 480, 16, [] { return std::make_unique<NullScreenEncoder>(); }, features);
        ASSERT_NE(segment_->Grabber(), nullptr);
        // The test writes pictures through this view of shared memory, in the place where the
        // relay reads them.
        area_ = segment_->StreamArea();
    }

    void PutWord(size_t offset, uint32_t value) { std::memcpy(area_.data() + offset, &value, 4); }

    // What the GL hook library leaves: an RGB picture and its fields.
    void PlacePicture(uint32_t width, uint32_t height, int32_t target_y = 10) {
        PutWord(800, kStreamId);
        PutWord(808, 31);
        PutWord(812, 2);
        PutWord(824, 0);
        PutWord(828, 0xA);
        PutWord(832, 0xB);
        PutWord(836, width);
        PutWord(840, height);
        // The target is stored here as a corner and a size, but the messages carry two corners: 20
        // + 200 = 220 and 10 + 150 = 160.
        PutWord(844, 20);
        PutWord(848, static_cast<uint32_t>(target_y));
        PutWord(852, 200);
        PutWord(856, 150);
        // Caps the fill at the end of the area, so a test can describe a picture that is too large
        // without writing past the segment. The product is formed in size_t, because 0x10000 *
        // 0x10000 would wrap to 0 in 32 bits.
        const size_t bytes = std::min<size_t>(size_t(width) * height * 3, area_.size() - 864);
        for (size_t i = 0; i < bytes; ++i) area_[864 + i] = static_cast<uint8_t>(i * 7 / 3);
    }

    // The picture is announced; one stream pass.
    std::vector<std::vector<uint8_t>> Announce(uint32_t flags = kStreamPictureReady | kStreamStartRequested) {
        // Sets the flags in shared memory before the pass that is to see them. Announce(0) sets
        // none and so shows what a pass does by itself or because of a datagram.
        __atomic_fetch_or(&Record().stream_flags, flags, __ATOMIC_SEQ_CST);
        state_.tick_flags.fetch_or(kTickStreamFrame);
        work_->SendStreamFrame();
        Drain();
        // Hands over the messages and leaves the list empty, so each call returns only what its
        // own pass sent.
        return std::exchange(stream_bodies_, {});
    }

    // The notice socket of display 7 in the test's folder, bound by a pass.
    std::string BindNoticeSocket() {
        work_->SetStreamNoticeDir(folder_.Path());
        state_.display_number.store(7);
        // The socket is bound during a stream pass, and only once both the folder and the display
        // number are known.
        Announce(0);
        return stream_notice_path(folder_.Path(), 7);
    }

    std::span<uint8_t> area_;
};

// A datagram socket connected to `path`; -1 on failure.
int notice_sender(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

bool send_datagram(int fd, const std::string& bytes) {
    // A datagram is sent whole or not at all. With MSG_DONTWAIT a full queue gives false instead
    // of blocking the thread that would have to empty it.
    return send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT) == static_cast<ssize_t>(bytes.size());
}

size_t lines_with(LogCapture& log, const std::string& text) {
    const std::vector<std::string> lines = log.Lines();
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

TEST_F(StreamTest, StartSendsControlHeaderAndTheFirstFrameTwice) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    PlacePicture(64, 48);
    const auto sent = Announce();
    // In order: the control message, the stream header, and the first frame twice.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].size(), 8u);
    EXPECT_EQ(Word(sent[0], 0), 0x0D02u) << "a = 2, b = 13";
    EXPECT_EQ(Word(sent[0], 4), kStreamId) << "value 0 stands for the stream id";
    // Twelve words of 4 bytes make the 48 that the second word gives as the length. The picture's
    // own size, 64 by 48, stands apart from the target's corners.
    const std::vector<uint32_t> header{0x30100, 48, kStreamId, 0xA, 0xB, 64, 48, 20, 10, 220, 160, 248};
    ASSERT_EQ(sent[1].size(), 48u);
    for (size_t i = 0; i < header.size(); ++i) EXPECT_EQ(Word(sent[1], i * 4), header[i]) << "header word " << i;
    const auto& frame = sent[2];
    EXPECT_EQ(frame, sent[3]);
    EXPECT_EQ(Word(frame, 0), 0x38000711u);
    // The length leaves out the first two words, so it is the message size less 8.
    EXPECT_EQ(Word(frame, 4), frame.size() - 8);
    EXPECT_EQ(Word(frame, 8), kStreamId);
    EXPECT_EQ(Word(frame, 60), 0x38000711u);
    EXPECT_EQ(frame[64], 0xFF);
    EXPECT_EQ(frame[65], 0xD8) << "a JPEG follows";
    EXPECT_TRUE(Record().stream_flags & VDEV_STREAM_STARTED);

    // Started: frames only, once each; a parameter change brings a header.
    EXPECT_EQ(Announce(kStreamPictureReady).size(), 1u);
    // A plain frame took one message; with changed parameters there are three, and the header must
    // be the first.
    const auto changed = Announce(kStreamPictureReady | kStreamParametersChanged);
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_EQ(Word(changed[0], 0), 0x30100u);
    // Without a new picture nothing goes out.
    EXPECT_TRUE(Announce(0).empty());

    // A stream entry of the command ring ends the acknowledgement and is forwarded.
    const uint32_t value = 77;
    ASSERT_TRUE(producer_.PushCommand(VDEV_CMD_STREAM, &value, 1));
    // A video tick, not a stream pass, because the relay reads the command ring there. The value
    // 77 is forwarded unchanged, and the started mark goes, so the next start request brings the
    // full sequence of four again.
    Tick();
    const auto control = std::exchange(stream_bodies_, {});
    ASSERT_EQ(control.size(), 1u);
    EXPECT_EQ(Word(control[0], 0), 0x0E02u);
    EXPECT_EQ(Word(control[0], 4), 77u);
    EXPECT_FALSE(Record().stream_flags & VDEV_STREAM_STARTED);
    // The next start request starts it again.
    EXPECT_EQ(Announce().size(), 4u);
}

TEST_F(StreamTest, TargetAboveThePictureGivesTheOtherHeaderKind) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    // The target's lower edge is at -1000 + 150 = -850, so it lies wholly above row 0.
    PlacePicture(64, 600, -1000);
    uint8_t header[48];
    ASSERT_EQ(segment_->Grabber()->BuildStreamHeader(header), 48u);
    uint32_t kind;
    std::memcpy(&kind, header, 4);
    EXPECT_EQ(kind, 0x40200u);
}

TEST_F(StreamTest, HeaderReuseSendsARepeatedJpegHeaderOnce) {
    ASSERT_NO_FATAL_FAILURE(Start(kFeatureStreamGrabber));
    PlacePicture(64, 48);
    const auto first = Announce();
    ASSERT_EQ(first.size(), 4u);
    // What follows the 64-byte frame header is the JPEG; it must be longer than the 623 bytes that
    // a later frame leaves out.
    const size_t n = first[2].size() - 64;
    ASSERT_GT(n, 623u);
    EXPECT_EQ(first[2], first[3]) << "the repeat of the first frame is sent whole";
    const auto second = Announce(kStreamPictureReady);
    ASSERT_EQ(second.size(), 1u);
    // The second frame has 64 bytes of frame header, a 4-byte marker in place of the JPEG header,
    // and the remaining n - 623 bytes: 64 + 4 + n - 623 = n - 555.
    EXPECT_EQ(second[0].size(), n - 555);
    EXPECT_EQ(Word(second[0], 64), 0xFFFFFFFFu);
    // After the marker, at 68, the bytes must match the first frame from 64 + 623 = 687 on, since
    // the picture has not changed.
    EXPECT_TRUE(std::equal(second[0].begin() + 68, second[0].end(), first[2].begin() + 64 + 623));
}

TEST_F(StreamTest, PicturesThatOverrunTheAreaAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    const size_t room = area_.size() - 864;
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    // A row of 1024 pixels takes 3072 bytes, so room / 3072 + 1 is the smallest height that cannot
    // fit. The huge sides need 12,884,901,888 bytes, a product that is 0 in 32 bits and would seem
    // to fit if it were computed there.
    const Case cases[] = {{"RGB picture", [&] { PlacePicture(1024, static_cast<uint32_t>(room / 3072 + 1)); }},
                          {"huge sides", [&] { PlacePicture(0x10000, 0x10000); }},
                          {"precompressed length",
                           [&] {
                               PlacePicture(64, 48);
                               PutWord(824, 1);
                               // One byte more than the area has left behind the fields, for a
                               // picture marked as already compressed.
                               PutWord(860, static_cast<uint32_t>(room + 1));
                           }},
                          {"colour space",
                           [&] {
                               PlacePicture(64, 48);
                               PutWord(812, 0);
                           }},
                          {"a side past the JPEG library's", [&] { PlacePicture(65501, 1); }}};
    // Without this room the last case could be refused for its size, and would say nothing about
    // the limit on a side.
    ASSERT_GE(room, 65501u * 3) << "the area holds a picture wider than JPEG allows";
    for (const Case& c : cases) {
        c.arrange();
        const auto sent = Announce();
        EXPECT_EQ(sent.size(), 2u) << c.what << ": control and header, no frame";
        // Each case has to begin as a fresh start; with the mark left set, the control and header
        // counted above would not be sent again.
        __atomic_fetch_and(&Record().stream_flags, ~VDEV_STREAM_STARTED, __ATOMIC_SEQ_CST);
    }
    EXPECT_TRUE(log_.Contains("does not fit the stream area"));
    EXPECT_FALSE(log_.Contains("JPEG compression failed")) << "refused before the library sees it";
    PlacePicture(64, 48);
    EXPECT_EQ(Announce().size(), 4u) << "a good picture still goes";
}

TEST_F(StreamTest, UnscaledGrabbingSendsOnlyUnscaledFrames) {
    ASSERT_NO_FATAL_FAILURE(Start(kFeatureUnscaledGrabbing));
    PlacePicture(64, 48);
    const auto sent = Announce();
    ASSERT_EQ(sent.size(), 2u) << "the first frame twice, no header or control";
    const auto& frame = sent[0];
    const size_t n = Word(frame, 4);
    EXPECT_EQ(Word(frame, 0), 0x50200u);
    // A 56-byte header, the n bytes of JPEG and a closing zero word make n + 60. The six words
    // checked from offset 32 end exactly at 56, where the JPEG begins.
    EXPECT_EQ(frame.size(), n + 60);
    EXPECT_EQ(Word(frame, 8), 0x1010000u);
    const std::vector<uint32_t> rest{1, 1, 20, 10, 220, 160};
    for (size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(Word(frame, 32 + i * 4), rest[i]) << i;
    EXPECT_EQ(frame[56], 0xFF);
    EXPECT_EQ(Word(frame, 56 + n), 0u);
}

TEST_F(StreamTest, APictureFromAnUnprivilegedUserIsAnnouncedByDatagram) {
    constexpr uid_t kUser = 65534;
    ASSERT_NO_FATAL_FAILURE(Start(0));
    work_->SetStreamNoticeDir(folder_.Path());
    state_.display_number.store(7);
    const std::string path = stream_notice_path(folder_.Path(), 7);
    Announce(0);
    struct stat status {};
    ASSERT_EQ(lstat(path.c_str(), &status), 0) << "bound once the display is known";
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // What log-in hands to the user: the segment and the socket.
    const int segment = vdev_get_segment_id(device_);
    // Reads the current settings first, because IPC_SET also writes the mode bits and they should
    // stay as they are while the owner changes.
    shmid_ds ds{};
    ASSERT_EQ(shmctl(segment, IPC_STAT, &ds), 0);
    ds.shm_perm.uid = kUser;
    ds.shm_perm.gid = kUser;
    ASSERT_EQ(shmctl(segment, IPC_SET, &ds), 0);
    ASSERT_EQ(chown(path.c_str(), kUser, kUser), 0);
    // The user must be able to pass through the folder to reach the socket in it.
    ASSERT_EQ(chmod(folder_.Path().c_str(), 0755), 0);

    // The offset in the record counts 32-bit words, hence the factor 4.
    const size_t extra = size_t(Record().extra_offset) * 4;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (setgid(kUser) != 0 || setuid(kUser) != 0) _exit(2);
        // Attaches again as the new user instead of using the mapping inherited over fork, so the
        // segment's permissions are really put to the test.
        auto* base = static_cast<uint8_t*>(shmat(segment, nullptr, 0));
        if (base == reinterpret_cast<void*>(-1)) _exit(3);
        // Changes only the child's copy of area_; PlacePicture then writes through the child's own
        // mapping, and the parent sees the bytes in shared memory.
        area_ = std::span(base + extra, area_.size());
        PlacePicture(64, 48);
        const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        const char notice = '@';
        // _exit ends the child without running the fixture's clean-up, which belongs to the
        // parent. The codes 2, 3 and 4 tell which step failed.
        _exit(sendto(fd, &notice, 1, 0, reinterpret_cast<sockaddr*>(&address), sizeof address) == 1 ? 0 : 4);
    }
    int child_status = 0;
    ASSERT_EQ(waitpid(child, &child_status, 0), child);
    ASSERT_TRUE(WIFEXITED(child_status));
    ASSERT_EQ(WEXITSTATUS(child_status), 0);

    // No flag is set in the record, so the picture can have been announced only by the datagram.
    const auto sent = Announce(0);
    ASSERT_EQ(sent.size(), 4u) << "start, header and the first frame twice";
    EXPECT_EQ(Word(sent[1], 0), 0x30100u);
    EXPECT_EQ(Word(sent[1], 20), 64u);
    EXPECT_EQ(Word(sent[2], 0), 0x38000711u);

    work_.reset();
    EXPECT_NE(lstat(path.c_str(), &status), 0) << "removed when the link ends";
}

TEST_F(StreamTest, OnlyTheAtSignIsANoticeEveryOtherDatagramIsDropped) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    PlacePicture(64, 48);
    const int sender = notice_sender(BindNoticeSocket());
    ASSERT_GE(sender, 0);
    struct Case {
        const char* what;
        std::string datagram;
        bool notice;
    };
    // The refused datagrams include two that begin with an at sign, so looking at the first byte
    // alone would not be enough; the last case shows that they do not stop a later notice.
    const Case cases[] = {
        {"the notice", "@", true},
        {"an empty datagram", "", false},
        {"another byte", std::string(1, '\x01'), false},
        {"two at signs", "@@", false},
        {"an at sign and more", "@" + std::string(4095, 'x'), false},
        {"the notice again", "@", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(send_datagram(sender, c.datagram)) << c.what;
        EXPECT_EQ(Announce(0).size(), c.notice ? 4u : 0u) << c.what << ": start, header and the first frame twice";
        // Makes the next notice start the stream afresh, so that it yields four messages and not
        // one.
        __atomic_fetch_and(&Record().stream_flags, ~VDEV_STREAM_STARTED, __ATOMIC_SEQ_CST);
    }
    close(sender);
    // Four datagrams were dropped, but the log is limited to one such line for each interval.
    EXPECT_EQ(lines_with(log_, "is no notice, dropped"), 1u) << "one line for the interval";
}

TEST_F(StreamTest, AFloodOfNoticesForARefusedPictureIsOneLineOfEachKind) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    PlacePicture(1024, static_cast<uint32_t>((area_.size() - 864) / 3072 + 1));
    const int sender = notice_sender(BindNoticeSocket());
    ASSERT_GE(sender, 0);
    size_t messages = 0;
    // Rounds of what the socket's queue holds (ten by default).
    for (int round = 0; round < 400; ++round) {
        // Five notices and five others fill a queue of ten, and the pass that follows empties it
        // again, so the sends do not fail. Over 400 rounds this makes 4000 datagrams.
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(send_datagram(sender, "@")) << round;
            ASSERT_TRUE(send_datagram(sender, "junk")) << round;
        }
        messages += Announce(0).size();
    }
    close(sender);
    // The first round starts the stream and sends the control and the header; the stream then
    // counts as started, so later notices for the refused picture send nothing.
    EXPECT_EQ(messages, 2u) << "the start and its header, no frame";
    EXPECT_EQ(lines_with(log_, "does not fit the stream area"), 1u);
    EXPECT_EQ(lines_with(log_, "is no notice, dropped"), 1u);
}

TEST(StreamNoticeSocket, APassTakesAtMostItsBoundAndLeavesTheRestWaiting) {
    TempDir folder;
    const std::string path = folder.File("hv_opengl_3");
    // At most 4 datagrams are taken in one call, so the ten sent below come out as 4, 4, 2 and
    // then 0.
    StreamNoticeSocket notices(kStreamFaultLogInterval, 4);
    ASSERT_TRUE(notices.Bind(path));
    const int sender = notice_sender(path);
    ASSERT_GE(sender, 0);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(send_datagram(sender, "@")) << i;
    // Closing the sender does not discard datagrams already in the receiver's queue.
    close(sender);
    EXPECT_EQ(notices.Take(), 4);
    EXPECT_EQ(notices.Take(), 4);
    EXPECT_EQ(notices.Take(), 2);
    EXPECT_EQ(notices.Take(), 0);
}

// ---- What reaches the device, decoded ----

struct DepthCase {
    uint32_t model;
    uint32_t bits;
};

class RelayRoundTripTest : public VideoRelayTest, public ::testing::WithParamInterface<DepthCase> {
protected:
    void SetUp() override {
        VideoRelayTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(
            GetParam().model, 320, 240, GetParam().bits, [] { return std::make_unique<ScreenEncoder>(); },
            kFeature24Bit));
        // The decoder's switches come from the capabilities the segment settled on, so both ends
        // agree on the format of the messages.
        decoder_ = std::make_unique<CellDecoder>(derive_encoder_switches(segment_->Capabilities()));
    }

    // Runs ticks until the decoded frame equals the segment's (bounded wait).
    ::testing::AssertionResult DecodedEqualsSegment() {
        std::string why;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Runs at least one tick, then repeats until the frames match, because a change may need
        // several ticks to arrive. A refused message ends the wait at once, since later messages
        // build on what the decoder already holds.
        do {
            Tick();
            for (auto& body : bodies_) {
                const CellDecodeResult result = decoder_->DecodeMessage(body);
                if (!result) return ::testing::AssertionFailure() << "decoder refused: " << result.text;
            }
            bodies_.clear();
            why = Difference();
            if (why.empty()) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
        return ::testing::AssertionFailure() << why;
    }

    std::string Difference() {
        const DecodedFrame& frame = decoder_->Frame();
        const uint32_t width = producer_.Width(), height = producer_.Height(), bits = producer_.BitsPerPixel();
        // The mode is compared first, because the row loop takes its sizes from the producer and
        // would read outside a decoded frame of another size.
        if (frame.width != width || frame.height != height || frame.bits_per_pixel != bits)
            return "decoded mode " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + "x" +
                   std::to_string(frame.bits_per_pixel);
        const auto* fb = static_cast<const uint8_t*>(producer_.Base()) + size_t(Record().fb_offset) * 4;
        // Only the visible bytes of a row are compared; the two frames have their own pitches, and
        // padding does not count.
        const size_t row_bytes = size_t(width) * (bits / 8);
        for (uint32_t y = 0; y < height; ++y)
            if (std::memcmp(fb + size_t(y) * producer_.Pitch(), frame.pixels.data() + y * frame.pitch, row_bytes))
                return "row " + std::to_string(y) + " differs";
        return {};
    }

    std::unique_ptr<CellDecoder> decoder_;
};

TEST_P(RelayRoundTripTest, EveryChangeReachesTheDevice) {
    producer_.Pattern(7);
    EXPECT_TRUE(DecodedEqualsSegment()) << "first pass";
    EXPECT_TRUE(decoder_->Cursor().shape_known) << "the first pass sends the cursor";

    // The mask cuts the colour to the depth: 0x9A at 8 bits, 0x789A at 16 and 0x56789A at 24.
    producer_.FillRect(17, 9, 60, 33, 0x3456789A & ((1u << GetParam().bits) - 1));
    EXPECT_TRUE(DecodedEqualsSegment()) << "drawing";

    ASSERT_TRUE(producer_.CopyRect(100, 100, 64, 48, -40, -30));
    EXPECT_TRUE(DecodedEqualsSegment()) << "copy";

    uint8_t image[VDEV_CURSOR_PLANE_BYTES], mask[VDEV_CURSOR_PLANE_BYTES];
    std::memset(image, 0x81, sizeof image);
    std::memset(mask, 0x7E, sizeof mask);
    ASSERT_TRUE(producer_.SetCursor(image, mask, 2, 3, true));
    producer_.MoveCursor(70, 80);
    EXPECT_TRUE(DecodedEqualsSegment());
    EXPECT_EQ(decoder_->Cursor().hotspot_x, 2);
    EXPECT_EQ(decoder_->Cursor().mask_a[0], 0x7E);

    if (GetParam().bits == 8) {
        const uint32_t green = 0x00FF00;
        ASSERT_TRUE(producer_.SetPalette(9, 1, &green));
        EXPECT_TRUE(DecodedEqualsSegment());
        // Full green, 255, keeps its upper 5 bits as 31, and 31 shifted left by 5 is 0x03E0.
        EXPECT_EQ(decoder_->PaletteColours()[9], 0x03E0) << "green, 5 bits a colour";
    }

    // A new mode whose every byte equals the encoder's fresh shadow.
    ASSERT_TRUE(producer_.SetMode(256, 200, GetParam().bits));
    auto* base = static_cast<uint8_t*>(producer_.Base());
    std::memset(base + size_t(Record().fb_offset) * 4, 0x01, size_t(producer_.Pitch()) * 200);
    // One byte for each 8x8 cell, 32 * 25 = 800 in all, marks the whole screen as changed.
    std::memset(base + size_t(Record().cell_map_offset) * 4, 0x01, (256 / 8) * (200 / 8));
    // The test wrote to the memory behind the producer's back, so it also has to raise the counter
    // that tells the relay about changes.
    __atomic_fetch_add(&producer_.Record()->change_counter, 1u, __ATOMIC_SEQ_CST);
    EXPECT_TRUE(DecodedEqualsSegment()) << "mode change";
}

INSTANTIATE_TEST_SUITE_P(Depths, RelayRoundTripTest,
                         ::testing::Values(DepthCase{kKeldModel, 8}, DepthCase{kDravModel, 16},
                                           DepthCase{kDravModel, 24}),
                         [](const auto& info) { return std::to_string(info.param.bits) + "bit"; });

}  // namespace
