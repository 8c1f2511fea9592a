/*
 * Carries screen changes from a record shared with a producer into the screen encoder and sends
 * the packets the encoder builds. A pass of Run takes the cursor and palette events and at most
 * one command ring entry, then sends a bounded number of packets. change_counter in the record
 * says whether there is screen content to send; snapshot_ keeps the value a pass began with, until
 * FoldChangeCounter settles the two. A pass that uses up its rounds leaves kTickVideoMore set, and
 * the next Run carries on with the same snapshot.
 */
#include "link/session/video_relay.h"

#include <bit>
#include <cstring>

#include "kdrv/vdev_ring.h"
#include "link/common/tick_flags.h"
#include "link/framing/slot_io.h"
#include "sys/log.h"

namespace {

constexpr int kVideoRoundsPerPass = 2;
constexpr int kCommandRing = 1;
constexpr uint32_t kCursorShapeBits = VDEV_CURSOR_SHAPE_CHANGED | VDEV_CURSOR_SHAPE_RESEND;
constexpr int32_t kCursorSide = 32;
constexpr uint32_t kMaxCellSize = 64;
// Also the largest value of a signed 16-bit number, the form in which ApplyDamage unpacks its
// coordinates.
constexpr uint32_t kMaxScreenSide = 0x7FFF;
// Code word and up to seven argument words: the longest entry the relay reads.
constexpr uint32_t kCommandWords = 8;

uint32_t AtomicExchange(uint32_t& word, uint32_t value) { return __atomic_exchange_n(&word, value, __ATOMIC_ACQ_REL); }
uint32_t AtomicLoad(const uint32_t& word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }
int32_t AtomicLoad(const int32_t& word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }

// The cast to int16_t extends the sign, so 0xFFF60005 gives 5 here and -10 from High16.
int32_t Low16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
int32_t High16(uint32_t word) { return static_cast<int16_t>(word >> 16); }

// Rounds up, so a partly covered cell counts: 1080 pixels in cells of 32 make 34. The cell size
// must not be zero; ApplyMode tests that first.
uint64_t CellsFor(uint32_t pixels, uint32_t cell) { return (uint64_t{pixels} + cell - 1) / cell; }

}  // namespace

VideoRelay::VideoRelay(LinkState& state, StationSegment& segment, SendVideo send, StreamControl stream_control)
    : state_(state),
      segment_(segment),
      send_(std::move(send)),
      stream_control_(std::move(stream_control)),
      width_(segment.Width()),
      height_(segment.Height()),
      bits_per_pixel_(segment.Depth()),
      palette_(segment.Palette()),
      jpeg_block_(kSlotHeaderSize + 8 + kJpegCellsLimit) {}

void VideoRelay::Run(bool active, std::span<uint8_t> packet) {
    const bool ticked = TakeTickFlag(state_, kTickVideo);
    const bool continued = (state_.tick_flags.load() & kTickVideoMore) != 0;
    if (!ticked && !continued) return;
    IScreenEncoder* encoder = segment_.Encoder();
    VdevRecord* record = segment_.Record();
    if (active && encoder && record && state_.sending_suspended.load() == 0) {
        // Read before TakeCommand, which may raise the counter. A copy or mode taken in this pass
        // therefore makes the counter differ from the snapshot, and a later pass sees it as a
        // change.
        if (!continued) snapshot_ = AtomicLoad(record->change_counter);
        const bool cursor = TakeCursor(*encoder);
        const bool palette = TakePalette(*encoder);
        TakeCommand(*encoder);
        // The takes above ran as separate statements because joining them with || would skip the
        // palette whenever the cursor had changed. Returning here leaves kTickVideoMore set for
        // the next call.
        if ((cursor || palette || snapshot_ != 0) && !SendRounds(*encoder, packet)) return;
    }
    state_.tick_flags.fetch_and(~kTickVideoMore);
}

bool VideoRelay::TakeCursor(IScreenEncoder& encoder) {
    VdevRecord& record = *segment_.Record();
    // Reading and clearing in one step keeps an event that is set meanwhile for the next pass. It
    // also means that events refused below are gone, not tried again.
    const uint32_t events = AtomicExchange(record.cursor_events, 0);
    const std::span<uint8_t> image = segment_.CursorImage(), mask = segment_.CursorMask();
    if ((events & kCursorShapeBits) && !image.empty() && !mask.empty()) {
        const int32_t hot_x = AtomicLoad(record.hot_x), hot_y = AtomicLoad(record.hot_y);
        if (hot_x < 0 || hot_x >= kCursorSide || hot_y < 0 || hot_y >= kCursorSide) {
            HV_LOG(LOG_LEVEL_ERROR, "video: cursor hot spot %d,%d refused", hot_x, hot_y);
            return false;
        }
        std::array<uint8_t, 2 * VDEV_CURSOR_PLANE_BYTES> pair;
        if (events & VDEV_CURSOR_SHOWN_MASK) {
            std::memcpy(pair.data(), mask.data(), VDEV_CURSOR_PLANE_BYTES);
            std::memcpy(pair.data() + VDEV_CURSOR_PLANE_BYTES, image.data(), VDEV_CURSOR_PLANE_BYTES);
        } else {
            // Hidden: a transparent shape.
            std::fill_n(pair.begin(), VDEV_CURSOR_PLANE_BYTES, uint8_t{0xFF});
            std::fill_n(pair.begin() + VDEV_CURSOR_PLANE_BYTES, VDEV_CURSOR_PLANE_BYTES, uint8_t{0});
        }
        encoder.SetCursorShape(hot_x, hot_y, pair);
        return true;
    }
    if ((events & VDEV_CURSOR_MOVED) && (AtomicLoad(record.flags) & VDEV_FLAG_CURSOR_VALID)) {
        // Both terms come from shared memory and may be any 32-bit value, so they are added in 64
        // bits: 2147483647 + 1 is then refused below instead of overflowing.
        const int64_t x = int64_t{AtomicLoad(record.cursor_x)} + AtomicLoad(record.hot_x);
        const int64_t y = int64_t{AtomicLoad(record.cursor_y)} + AtomicLoad(record.hot_y);
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) {
            HV_LOG(LOG_LEVEL_ERROR, "video: cursor position refused");
            return false;
        }
        encoder.MoveCursor(static_cast<int32_t>(x), static_cast<int32_t>(y), (events & VDEV_CURSOR_SHOWN_MASK) != 0);
        return true;
    }
    return false;
}

bool VideoRelay::TakePalette(IScreenEncoder& encoder) {
    const std::span<uint8_t> region = segment_.PaletteRegion();
    // Returning before the change words are touched leaves their marks in place while the depth is
    // not 8 bits.
    if (bits_per_pixel_ != 8 || region.empty()) return false;
    int lowest = -1, highest = -1;
    uint32_t* words = segment_.Record()->palette_changed;
    for (int w = 0; w < static_cast<int>(VDEV_PALETTE_CHANGE_WORDS); ++w) {
        // The marks are cleared before the colours are copied, so an entry marked again during the
        // copy is picked up by a later pass.
        const uint32_t bits = AtomicExchange(words[w], 0);
        if (!bits) continue;
        if (lowest < 0) lowest = w * 32 + std::countr_zero(bits);
        // One range spans all changes. With entries 3 and 40 marked, word 0 gives lowest 3 and
        // word 1, with bit 8 set, gives 32 + 31 - 23 = 40; the 38 entries from 3 to 40 are copied,
        // unmarked ones included.
        highest = w * 32 + 31 - std::countl_zero(bits);
    }
    if (lowest < 0) return false;
    const size_t count = static_cast<size_t>(highest - lowest + 1);
    std::memcpy(palette_.data() + lowest, region.data() + size_t(lowest) * 4, count * 4);
    encoder.SetPalette(static_cast<uint32_t>(lowest), std::span(palette_).subspan(lowest, count));
    return true;
}

void VideoRelay::TakeCommand(IScreenEncoder& encoder) {
    void* base = segment_.Base();
    const size_t mapped = segment_.MappedSize();
    uint32_t entry[kCommandWords] = {};
    uint32_t length = 0;
    // One entry is taken per pass. The fault flag limits a run of corrupt entries to one log line,
    // until a good entry clears it.
    switch (vdev_ring_take(base, mapped, kCommandRing, entry, sizeof entry, &length)) {
    case VDEV_RING_EMPTY: return;
    case VDEV_RING_DONE: ring_fault_logged_ = false; break;
    default:
        // Entries past a corrupt one cannot be found: skip to the producer's place.
        if (!ring_fault_logged_) HV_LOG(LOG_LEVEL_ERROR, "video: corrupt command ring entry refused");
        ring_fault_logged_ = true;
        vdev_ring_drop_pending(base, mapped, kCommandRing);
        return;
    }
    const uint32_t words = length / 4;
    if (words < 1) return;
    switch (entry[0]) {
    case VDEV_CMD_MODE: ApplyMode(encoder); break;
    case VDEV_CMD_DAMAGE:
        // The code word and three arguments are needed, since ApplyDamage reads args[0] to
        // args[2].
        if (words < 4) {
            HV_LOG(LOG_LEVEL_ERROR, "video: short copy entry refused");
            break;
        }
        ApplyDamage(encoder, entry + 1);
        break;
    case VDEV_CMD_STREAM:
        if (words < 2) {
            HV_LOG(LOG_LEVEL_ERROR, "video: short stream entry refused");
            break;
        }
        if (stream_control_) stream_control_(entry[1]);
        __atomic_fetch_and(&segment_.Record()->stream_flags, ~VDEV_STREAM_STARTED, __ATOMIC_ACQ_REL);
        break;
    default: break;
    }
}

void VideoRelay::ApplyMode(IScreenEncoder& encoder) {
    VdevRecord& record = *segment_.Record();
    // Each field is loaded once into a local, so the values tested are the values used even if the
    // producer rewrites the record meanwhile.
    const uint32_t width = AtomicLoad(record.width), height = AtomicLoad(record.height);
    const uint32_t bits = AtomicLoad(record.bits_per_pixel), cell = AtomicLoad(record.cell_size);
    const bool depth_ok = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    // The order counts: the cell size is known to be nonzero before CellsFor divides by it. For
    // 1920x1080 in cells of 32 the map needs 60 * 34 = 2040 entries. A refused mode leaves the
    // previous one in force.
    const bool fits = depth_ok && width > 0 && height > 0 && width <= kMaxScreenSide && height <= kMaxScreenSide &&
                      cell > 0 && cell <= kMaxCellSize &&
                      uint64_t{vdev_frame_pitch(width, bits)} * height <= segment_.FrameBuffer().size() &&
                      CellsFor(width, cell) * CellsFor(height, cell) <= segment_.CellMap().size();
    if (!fits) {
        HV_LOG(LOG_LEVEL_ERROR, "video: mode %ux%ux%u (cell size %u) does not fit the segment, refused", width, height,
               bits, cell);
        return;
    }
    width_ = width;
    height_ = height;
    bits_per_pixel_ = bits;
    // The encoder marks every cell of the new screen to be sent without
    // comparing; marking the map "compare" here would lose every cell that
    // happens to equal the encoder's fresh shadow.
    encoder.SetMode(width, height, bits);
    // Makes the next fresh snapshot nonzero, so that the new screen is sent even if no copy entry
    // follows.
    __atomic_fetch_add(&record.change_counter, 1u, __ATOMIC_ACQ_REL);
}

void VideoRelay::ApplyDamage(IScreenEncoder& encoder, const uint32_t* args) {
    // The low half is x and the high half y; x1 and y1 lie just outside the rectangle. args[0] =
    // 0x00140064 means x0 = 100, y0 = 20, and args[2] = 0xFFF60000 then puts the source at 100,10,
    // ten rows higher.
    const EncoderRect rect{Low16(args[0]), High16(args[0]), Low16(args[1]), High16(args[1])};
    const int32_t source_x = rect.x0 + Low16(args[2]), source_y = rect.y0 + High16(args[2]);
    const auto on_screen = [&](int32_t x0, int32_t y0) {
        return x0 >= 0 && y0 >= 0 && int64_t{x0} + (rect.x1 - rect.x0) <= int64_t{width_} &&
               int64_t{y0} + (rect.y1 - rect.y0) <= int64_t{height_};
    };
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1 || !on_screen(rect.x0, rect.y0)) {
        HV_LOG(LOG_LEVEL_ERROR, "video: copy entry %d,%d-%d,%d outside the screen, refused", rect.x0, rect.y0, rect.x1,
               rect.y1);
        return;
    }
    // The source may lie off the screen without the entry being refused: the target is then marked
    // dirty, as it is when the encoder declines the copy.
    if (!on_screen(source_x, source_y) || !encoder.CopyRect(rect, source_x, source_y)) encoder.AddDirtyRect(rect);
    __atomic_fetch_add(&segment_.Record()->change_counter, 1u, __ATOMIC_ACQ_REL);
}

bool VideoRelay::SendRounds(IScreenEncoder& encoder, std::span<uint8_t> packet) {
    // Bodies are built behind room for the slot header; send_ gets the whole buffer but the length
    // of the body alone.
    const std::span<uint8_t> body = packet.subspan(kSlotHeaderSize);
    const std::span<uint8_t> jpeg_body = std::span(jpeg_block_).subspan(kSlotHeaderSize);
    for (int round = 1; round <= kVideoRoundsPerPass; ++round) {
        const int length = encoder.BuildPacket(body);
        const int jpeg_length = encoder.BuildJpegCellsBlock(jpeg_body);
        if (jpeg_length > 0 && static_cast<size_t>(jpeg_length) <= jpeg_body.size())
            send_(jpeg_block_, static_cast<size_t>(jpeg_length));
        if (length < 1 || static_cast<size_t>(length) > body.size()) break;
        if (!send_(packet, static_cast<size_t>(length))) {
            HV_LOG(LOG_LEVEL_ERROR, " video data not sent ");
            break;
        }
        // The last round still had a packet to send, so more may be waiting. The counter is not
        // folded yet, which keeps snapshot_ for the continued pass.
        if (round == kVideoRoundsPerPass) {
            state_.tick_flags.fetch_or(kTickVideoMore);
            return false;
        }
    }
    FoldChangeCounter();
    return true;
}

void VideoRelay::FoldChangeCounter() {
    uint32_t& counter = segment_.Record()->change_counter;
    uint32_t old = AtomicLoad(counter);
    // XOR leaves zero just when the counter still equals the snapshot. With snapshot 5 and counter
    // 5 it becomes 0; if the counter has moved on to 7 it becomes 2, and the nonzero rest triggers
    // another send. A failed exchange reloads old, so no increment is lost.
    while (!__atomic_compare_exchange_n(&counter, &old, old ^ snapshot_, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    }
    // old holds the value that was replaced, so snapshot_ ends equal to what was just stored in
    // the counter.
    snapshot_ ^= old;
}
