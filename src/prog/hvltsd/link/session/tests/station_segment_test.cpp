// The station's video device as the daemon creates it, and the station
// link's set-up over it, with real SysV objects in a private IPC namespace.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "link/common/link_state.h"
#include "link/common/tick_flags.h"
#include "link/session/session_setup_record.h"
#include "link/session/station_link.h"
#include "link/session/station_segment.h"
#include "link/session/station_send_work.h"
#include "link/testing/link_test_support.h"
#include "link/testing/setup_record.h"
#include "temp_dir.h"
#include "videodev/video_device.h"

namespace {

// Exercises video device creation, the setup record's slot table and the link's view of a station
// segment against real System V shared memory and message queues. A fixture test moves into an IPC
// namespace of its own, creates a device under the station id and reads the mapped header directly
// while a StationSegment works on the same memory. The segment gets its encoder from a factory in
// the options, so the tests can put in encoders that record calls, throw or hand out canned
// packets. Devices of one station share a key, so a test releases one before it creates the next.
constexpr uint32_t kStation = 4936;
constexpr uint32_t kDravModel = 2000;
constexpr uint32_t kKeldModel = 500;

class InIpcNamespace : public ::testing::Test {
protected:
    // Needs the privilege to create namespaces (CAP_SYS_ADMIN). A fatal failure in SetUp keeps
    // gtest from running the test body, so nothing is created under these ids in the machine's own
    // namespace. Every test unshares again and therefore starts without segments or queues.
    void SetUp() override { ASSERT_EQ(unshare(CLONE_NEWIPC), 0) << "no IPC namespace: " << strerror(errno); }

    // `modes`, when given, must point at kVideoDeviceModeCount words; null stands for a list of
    // zeros, for which the device falls back to its default modes. The queue id lands in queue_,
    // and the caller has to release the returned device.
    VirtualDevice* Create(uint32_t model, uint32_t width, uint32_t height, uint32_t depth,
                          const uint32_t* modes = nullptr, uint32_t station = kStation) {
        uint8_t info[VDEV_INFO_SIZE] = {};
        // A recognisable first byte, which the families test looks for in the record's info block.
        info[0] = 0x5A;
        std::vector<uint32_t> mode_words(kVideoDeviceModeCount, 0);
        if (modes) std::copy(modes, modes + kVideoDeviceModeCount, mode_words.begin());
        // Reset before every attempt, so that -1 afterwards shows that this very call handed out
        // no queue, whatever an earlier call left here.
        queue_ = -1;
        return CreateVideoDevice(&queue_, station, model, width, height, depth, 0x1234, mode_words.data(), info);
    }

    static VdevHeader* MappedHeader(VirtualDevice* device) {
        void* base = vdev_map(device);
        return vdev_header_at(base, vdev_get_mapped_size(device));
    }
    // Passes a null header on as a null record, so that a caller can assert on the pointer before
    // it reads fields.
    static VdevRecord* MappedRecord(VirtualDevice* device) {
        VdevHeader* header = MappedHeader(device);
        return header ? &header->record : nullptr;
    }

    // Looks the key up without IPC_CREAT, so asking does not create a segment for a station. The
    // result is 0 when nothing is found, which lets one comparison cover both the right size and
    // absence.
    static size_t SegmentSize(uint32_t key) {
        shmid_ds ds{};
        const int id = shmget(static_cast<key_t>(key), 0, 0);
        return id >= 0 && shmctl(id, IPC_STAT, &ds) == 0 ? ds.shm_segsz : 0;
    }

    int queue_ = -1;
};

using CreateVideoDeviceTest = InIpcNamespace;

// Both families are created in turn under the same station id, so each round must remove its
// segment and its queue before the next one starts.
TEST_F(CreateVideoDeviceTest, FamiliesGetTheirSizesRegionsAndQueue) {
    struct Case {
        uint32_t model;
        size_t segment;
        uint32_t frame_buffer;
        bool palette;
        bool extra;
    };
    for (const Case c : {Case{kKeldModel, kKeldLayout.segment_size, kKeldLayout.frame_buffer_size, true, false},
                         Case{kDravModel, kDravLayout.segment_size, kDravLayout.frame_buffer_size, false, true}}) {
        VirtualDevice* device = Create(c.model, 1024, 768, 16);
        ASSERT_NE(device, nullptr) << c.model;
        EXPECT_EQ(SegmentSize(kStation), c.segment);
        EXPECT_GE(queue_, 0);
        EXPECT_EQ(msgget(kStation, 0), queue_) << "the station queue exists under the station id";
        EXPECT_STREQ(vdev_get_name(device), "4936");

        const VdevRecord* record = MappedRecord(device);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->fb_size, c.frame_buffer);
        EXPECT_EQ(record->width, 1024u);
        EXPECT_EQ(record->bits_per_pixel, 16u);
        EXPECT_EQ((record->flags & VDEV_FLAG_PALETTE) != 0, c.palette);
        EXPECT_EQ((record->flags & VDEV_FLAG_EXTRA_ENABLED) != 0, c.extra);
        EXPECT_EQ(record->aux_value, 0x1234u);
        EXPECT_EQ(record->info[0], 0x5A);
        EXPECT_EQ(record->state, 1u);
        // Beyond the single fields, the record as a whole must pass the library's check for the
        // same mode that Create was given.
        EXPECT_EQ(vdev_check_station_record(vdev_get_base(device), vdev_get_mapped_size(device), 1024, 768, 16),
                  VDEV_CHECK_OK);
        vdev_release(device);
        // The queue is removed by its id, apart from the device, so that the next round's queue
        // cannot be this one found again.
        msgctl(queue_, IPC_RMID, nullptr);
    }
}

TEST_F(CreateVideoDeviceTest, ModesAreNumberedInOrderWithZeroWordsSkipped) {
    uint32_t modes[kVideoDeviceModeCount] = {};
    modes[0] = (800u << 16) | 600u;
    // 1080 is 0x438 and becomes 0x6438 with the marker bits; keeping the low 12 bits gives 0x438
    // again, so the stored word is plain 1920x1080.
    modes[3] = (1920u << 16) | 1080u | 0x6000u;  // marker bits above the 12-bit fields
    VirtualDevice* device = Create(kDravModel, 800, 600, 32, modes);
    ASSERT_NE(device, nullptr);
    const VdevRecord* record = MappedRecord(device);
    // Words 1 and 2 are zero and use up no number, so the mode from word 3 is stored as mode 1.
    ASSERT_EQ(record->mode_count, 2u);
    EXPECT_EQ(record->modes[0], (800u << 16) | 600u);
    EXPECT_EQ(record->modes[1], (1920u << 16) | 1080u);
    vdev_release(device);

    // No list this time, so the device is given zeros throughout and has to fill in modes itself.
    device = Create(kDravModel, 800, 600, 32);
    ASSERT_NE(device, nullptr);
    record = MappedRecord(device);
    ASSERT_EQ(record->mode_count, 3u) << "the three defaults";
    EXPECT_EQ(record->modes[2], (1440u << 16) | 900u);
    vdev_release(device);
}

TEST_F(CreateVideoDeviceTest, ScreensThatDoNotFitAndStationZeroAreRefused) {
    struct Case {
        const char* what;
        uint32_t model, width, height, depth, station;
    };
    // Each case breaks one limit and leaves the rest in order. 1201 rows is one more than the 1200
    // accepted below. Counted without padding, 1920x1200x24 takes 6,912,000 bytes and 1600x900x32
    // takes 5,760,000, so these two fail on memory although their depths are served.
    const Case cases[] = {
        {"wider than the cell map", kDravModel, 4000, 768, 16, kStation},
        {"taller than the cell map", kDravModel, 1024, 1201, 16, kStation},
        {"depth not served", kDravModel, 1024, 768, 12, kStation},
        {"1920x1200x24 overflows the frame buffer", kDravModel, 1920, 1200, 24, kStation},
        {"1600x900x32 overflows a Keld frame buffer", kKeldModel, 1600, 900, 32, kStation},
        {"station id 0", kDravModel, 1024, 768, 16, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Create(c.model, c.width, c.height, c.depth, nullptr, c.station), nullptr) << c.what;
        EXPECT_EQ(queue_, -1) << c.what;
        EXPECT_EQ(SegmentSize(c.station), 0u) << c.what << ": nothing is left behind";
    }
    // The accepted side of the same limits: 1920x1200x16 takes 4,608,000 bytes, and 1280x1024x32
    // takes 5,242,880, which a Keld frame buffer still holds.
    EXPECT_TRUE(ScreenFitsVideoDevice(kDravModel, 1920, 1200, 16));
    EXPECT_TRUE(ScreenFitsVideoDevice(kKeldModel, 1280, 1024, 32));
}

// Writes a slot table into a record and reads it back. The control entry is filled in although the
// test sets no slot for it, and a role that was left alone, such as input, must come out as
// inactive rather than as slot 0.
TEST(SessionSetupRecordTest, SlotEntriesRoundTripInRoleOrder) {
    SlotTable slots;
    slots[ChannelRole::kAudio] = {0, 0x101};
    slots[ChannelRole::kVideo] = {1, 0x1};
    slots[ChannelRole::kUsb] = {4, 0x1};
    slots.usb_version = 0x00020004;
    SessionSetupRecord record{};
    PutSetupSlots(record, slots);
    EXPECT_EQ(record.control.id, kControlSlot);
    EXPECT_EQ(record.control.flags, kSlotPresent);
    EXPECT_EQ(record.audio.flags, 0x101);
    EXPECT_EQ(record.input.id, kInactiveSlot);
    EXPECT_EQ(record.usb_version, 0x00020004u);
    const SlotTable back = SetupSlots(record);
    // Compares every role, including those the test did not set, so a default that changed on the
    // way through the record would show as well.
    for (size_t i = 0; i < kChannelRoleCount; ++i) {
        EXPECT_EQ(back.roles[i].id, slots.roles[i].id) << i;
        EXPECT_EQ(back.roles[i].flags, slots.roles[i].flags) << i;
    }
    EXPECT_EQ(back.usb_version, slots.usb_version);
}

// The encoder calls as the link makes them.
class RecordingEncoder : public NullScreenEncoder {
public:
    // The call list is held by reference and must outlive the encoder, because the encoder still
    // writes to it when the segment goes away.
    explicit RecordingEncoder(std::vector<std::string>& calls, int throw_on_reset = 0)
        : calls_(calls), throw_on_reset_(throw_on_reset) {}
    void Reset(uint8_t*, const uint8_t*, size_t size, size_t frame_buffer_size) override {
        // A non-zero value is thrown as a plain int before anything is recorded; the refusal test
        // looks for that number in the log line.
        if (throw_on_reset_) throw throw_on_reset_;
        calls_.push_back("Reset " + std::to_string(size) + " " + std::to_string(frame_buffer_size));
    }
    void Init(std::span<uint8_t> caps) override {
        // Decodes the feature word from the capability bytes, so a test sees which feature bits
        // got as far as the encoder.
        calls_.push_back("Init " + std::to_string(EncoderCaps::FromBytes(caps.first<kEncoderCapsSize>()).feature_word));
    }
    void SetMode(uint32_t w, uint32_t h, uint32_t b) override {
        calls_.push_back("SetMode " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(b));
    }
    void MoveCursor(int32_t x, int32_t y, bool store) override {
        calls_.push_back("MoveCursor " + std::to_string(x) + "," + std::to_string(y) + (store ? " store" : ""));
    }
    void SetPalette(uint32_t first, std::span<const uint32_t> entries) override {
        // Reads entry 255 unconditionally, so this recorder works only for a palette of 256
        // entries.
        calls_.push_back("SetPalette " + std::to_string(first) + " " + std::to_string(entries.size()) + " " +
                         std::to_string(entries[255]));
    }
    void Release() override { calls_.push_back("Release"); }

private:
    std::vector<std::string>& calls_;
    int throw_on_reset_;
};

class StationSegmentTest : public InIpcNamespace {
protected:
    void SetUp() override {
        InIpcNamespace::SetUp();
        ASSERT_FALSE(folder_.Path().empty());
        options_.korrel_conf = folder_.File("korrel.conf");
        // The factory reads throw_on_reset_ when the segment calls it, not when SetUp runs, so a
        // test can change the value before it builds each segment.
        options_.create_encoder = [this] { return std::make_unique<RecordingEncoder>(calls_, throw_on_reset_); };
    }

    SessionSetupRecord Record(uint32_t width, uint32_t height, uint32_t depth, uint32_t features) {
        return MakeSetupRecord(kStation, width, height, depth, features);
    }

    LogCapture log_;
    TempDir folder_;
    StationSegmentOptions options_;
    LinkState state_;
    // Shared by every encoder the factory makes and not cleared in between; the tests that read it
    // build a single segment.
    std::vector<std::string> calls_;
    int throw_on_reset_ = 0;
};

// 1000x700 is chosen because 700 is no multiple of 8: 700 / 8 is 87.5, so 88 rows of cells are
// needed and a count that rounded down would give 87. The cursor starts in the middle of the
// screen, at 500,350.
TEST_F(StationSegmentTest, PreparesTheSegmentAndTheEncoder) {
    VirtualDevice* device = Create(kDravModel, 1000, 700, 16);
    ASSERT_NE(device, nullptr);
    const uint32_t features = kFeatureUnscaledGrabbing | kFeatureStreamGrabber | kEnableOp4FeatureMask | 1;
    SessionSetupRecord record = Record(1000, 700, 16, features);
    SlotTable slots = SetupSlots(record);
    {
        // The constructor does the whole set-up and also changes `slots`: it marks the stream slot
        // present, which is why the table is checked only after this line.
        StationSegment segment(record, slots, options_);
        ASSERT_TRUE(segment.Ready());
        VdevHeader* header = MappedHeader(device);
        EXPECT_EQ(header->global.link_pid, static_cast<uint32_t>(getpid()));
        const VdevRecord& r = header->record;
        EXPECT_EQ(r.change_counter, 125u * 88u) << "every cell of the screen, partial ones counted";
        EXPECT_EQ(r.cursor_events, VDEV_CURSOR_SHAPE_RESEND);
        for (uint32_t word : r.palette_changed) EXPECT_EQ(word, kPaletteChangedInitial);
        EXPECT_EQ(segment.CellMap().size(), r.cell_map_size);
        EXPECT_EQ(segment.CellMap()[0], kCellMapInitial);
        EXPECT_EQ(segment.CellMap().back(), kCellMapInitial);
        EXPECT_TRUE(segment.UnscaledGrabbing());
        EXPECT_TRUE(segment.HeaderReuse());
        EXPECT_FALSE(segment.StreamArea().empty());
        EXPECT_EQ(slots[ChannelRole::kStream].flags, kSlotPresent);
        EXPECT_EQ(segment.StationQueue(), queue_);
        // Without "EnableOp4" the encoder never sees the bits it guards.
        EXPECT_EQ(calls_, (std::vector<std::string>{
                              "Reset " + std::to_string(r.cell_map_size) + " " + std::to_string(r.fb_size),
                              "Init " + std::to_string(features & ~kEnableOp4FeatureMask), "SetMode 1000x700x16",
                              "MoveCursor 500,350 store"}));
    }
    // The recorder's last entry appears when the segment leaves the inner scope, so this check has
    // to stand outside it.
    EXPECT_EQ(calls_.back(), "Release");
    vdev_release(device);
}

TEST_F(StationSegmentTest, EightBitScreensGetTheInitialPaletteAndKeldNoStream) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the segment reads it.
    std::ofstream(options_.korrel_conf) << "[video]\nEnableOp4=true\n";
    VirtualDevice* device = Create(kKeldModel, 800, 600, 8);
    ASSERT_NE(device, nullptr);
    SessionSetupRecord record = Record(800, 600, 8, kEnableOp4FeatureMask);
    SlotTable slots = SetupSlots(record);
    StationSegment segment(record, slots, options_);
    ASSERT_TRUE(segment.Ready());
    EXPECT_EQ(calls_[1], "Init " + std::to_string(kEnableOp4FeatureMask));
    // Entry 255 is 255 * 0x010101 = 0xFFFFFF, halved by the shift to 0x7FFFFF, so the recorded
    // number is 8388607.
    EXPECT_EQ(calls_.back(), "SetPalette 0 256 " + std::to_string((255u * 0x010101u) >> 1));
    EXPECT_TRUE(segment.StreamArea().empty());
    EXPECT_EQ(slots[ChannelRole::kStream].flags, 0) << "a Keld device has no stream area";
    vdev_release(device);
}

TEST_F(StationSegmentTest, RefusesSegmentsItCannotUse) {
    struct Case {
        const char* what;
        bool create;
        uint32_t width;  // of the link's record; the segment is 1024 x 768 x 16
        uint32_t depth;
        // Changes the mapped header after creation, to imitate a segment that went bad; null
        // leaves it as created. A plain function pointer is enough because the lambdas capture
        // nothing.
        void (*spoil)(VdevHeader&);
        int throw_on_reset;
        // Null where the case checks only that the segment is not ready.
        const char* log;
    };
    // The resolution cases alter the link's record, the header cases alter the segment, and the
    // last one fails in the encoder after the segment was accepted. A 1024x768x16 screen needs
    // 1,572,864 bytes, so a recorded frame buffer of 4096 cannot hold it.
    const Case cases[] = {
        {"no segment", false, 1024, 16, nullptr, 0, "no video device for station 4936"},
        {"other resolution", true, 800, 16, nullptr, 0, "ERROR: device 4936 has wrong resolution"},
        {"other depth", true, 1024, 32, nullptr, 0, "ERROR: device 4936 has wrong resolution"},
        {"bad header magic", true, 1024, 16, [](VdevHeader& h) { h.global.magic = 0; }, 0, nullptr},
        {"type 2 record", true, 1024, 16, [](VdevHeader& h) { h.record.flags = VDEV_BASE_TYPE_2; }, 0,
         "ERROR: device 4936 not compatible"},
        {"frame buffer smaller than the screen", true, 1024, 16, [](VdevHeader& h) { h.record.fb_size = 4096; }, 0,
         "ERROR: device 4936 has wrong resolution"},
        {"encoder throws", true, 1024, 16, nullptr, 7, "Desktop protocol initialization failed (exception 7)"},
    };
    for (const Case& c : cases) {
        VirtualDevice* device = c.create ? Create(kDravModel, 1024, 768, 16) : nullptr;
        // Has to happen between Create and the StationSegment constructor, since the constructor
        // is what examines the header.
        if (device && c.spoil) c.spoil(*MappedHeader(device));
        throw_on_reset_ = c.throw_on_reset;
        SessionSetupRecord record = Record(c.width, 768, c.depth, 0);
        SlotTable slots = SetupSlots(record);
        StationSegment segment(record, slots, options_);
        EXPECT_FALSE(segment.Ready()) << c.what;
        if (c.log) {
            EXPECT_TRUE(log_.Contains(c.log)) << c.what;
        }
        if (device) vdev_release(device);
        // In the first case no device is created and queue_ is still -1, so there is nothing to
        // remove.
        if (queue_ >= 0) msgctl(queue_, IPC_RMID, nullptr);
    }
}

// Builds the link twice from the same record, before and after the video device exists, so the
// device is what decides between ready and not ready.
TEST_F(StationSegmentTest, LinkBuiltFromTheRecordRunsOnlyWhenReady) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    RecordingDispatcher dispatcher;
    SessionSetupRecord record = Record(1024, 768, 16, 0);
    record.device_socket = pair[0];
    {
        StationLink link(state_, record, nullptr, dispatcher, {options_, {}});
        EXPECT_EQ(state_.link_ready.load(), 0) << "no video device";
        // Called on the test's own thread, so a link that is not ready must return from Run
        // instead of entering its loop, or the test would hang here.
        link.Run();
        EXPECT_TRUE(log_.Contains("Unsuccessful drivers initialization"));
    }
    VirtualDevice* device = Create(kDravModel, 1024, 768, 16);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    record.device_socket = pair[0];
    {
        StationLink link(state_, record, nullptr, dispatcher, {options_, {}});
        // Readiness is published by the constructor already; Run is not called on this link.
        EXPECT_EQ(state_.link_ready.load(), 1);
        EXPECT_EQ(link.Slots().slots[ChannelRole::kVideo].id, 1);
        ASSERT_NE(link.Segment(), nullptr);
        EXPECT_TRUE(link.Segment()->Ready());
    }
    // The link has been destroyed at this point and must have withdrawn the ready mark itself.
    EXPECT_EQ(state_.link_ready.load(), 0);
    close(pair[1]);
    vdev_release(device);
}

// Hands out a fixed number of 10-byte packets, then nothing.
class CannedEncoder : public NullScreenEncoder {
public:
    // Counts down the caller's variable, so the test can read how many packets were taken although
    // the segment owns the encoder.
    explicit CannedEncoder(int& packets) : packets_(packets) {}
    // Returns the length written, with 0 for nothing left. `out` must have room for 10 bytes.
    int BuildPacket(std::span<uint8_t> out) override {
        if (packets_ == 0) return 0;
        --packets_;
        std::fill_n(out.begin(), 10, uint8_t{0xAB});
        return 10;
    }

private:
    int& packets_;
};

TEST_F(StationSegmentTest, VideoRelaySendsTwoPacketsAPassAndNothingWhileSuspended) {
    VirtualDevice* device = Create(kDravModel, 1024, 768, 16);
    ASSERT_NE(device, nullptr);
    int packets = 3;
    options_.create_encoder = [&packets] { return std::make_unique<CannedEncoder>(packets); };
    SessionSetupRecord record = Record(1024, 768, 16, 0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    SlotLink link{state_, pair[0], SetupSlots(record), nullptr};
    // Takes the slot table inside `link` by reference, so `link` is built first; the send work
    // then uses both.
    StationSegment segment(record, link.slots, options_);
    ASSERT_TRUE(segment.Ready());
    StationSendWork work(link, segment);

    // Video bodies that reached the device, on the video slot.
    auto received = [&] {
        size_t bodies = 0;
        uint8_t buffer[256];
        // A stream socket keeps no message boundaries, so each read asks for exactly one header
        // plus a 10-byte body. MSG_DONTWAIT makes recv return -1 once the socket is empty, which
        // ends the loop.
        for (ssize_t n; (n = recv(pair[1], buffer, kSlotHeaderSize + 10, MSG_DONTWAIT)) > 0;) {
            EXPECT_EQ(n, static_cast<ssize_t>(kSlotHeaderSize + 10));
            EXPECT_EQ(DecodeSlotHeader(std::span(buffer).first<kSlotHeaderSize>()).slot, 1);
            ++bodies;
        }
        return bodies;
    };

    state_.sending_suspended.store(kSendingSuspendedByRun);
    state_.tick_flags.store(kTickVideo);
    work.RelayVideo();
    EXPECT_EQ(received(), 0u);
    EXPECT_EQ(packets, 3) << "the encoder is not asked while sending is suspended";
    // The tick is used up even though nothing was sent, so a suspended link does not find an old
    // tick waiting later.
    EXPECT_EQ(state_.tick_flags.load(), 0);

    state_.running.store(1);  // the link sends only while it runs
    SetSendingSuspended(state_, true);
    state_.tick_flags.store(kTickVideo);
    work.RelayVideo();
    // Three packets are waiting and a pass takes two, so one is left over. The next pass sends it,
    // gets 0 from the encoder and clears the continuation bit.
    EXPECT_EQ(received(), 2u);
    EXPECT_EQ(state_.tick_flags.load(), kTickVideoMore) << "the rest goes on the next pass";
    work.RelayVideo();
    EXPECT_EQ(received(), 1u);
    EXPECT_EQ(state_.tick_flags.load(), 0);
    work.RelayVideo();  // no bit: the encoder is not even asked
    EXPECT_EQ(received(), 0u);

    state_.running.store(0);
    close(pair[0]);
    close(pair[1]);
    vdev_release(device);
}

}  // namespace
