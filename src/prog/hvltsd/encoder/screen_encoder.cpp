/*
 * Holds one connection's encoder state under a lock and builds its packets on request. Reset binds
 * the buffers, Init derives the switches, and SetMode then sets up the tracker, scan and coders,
 * so they are called in that order before anything is coded. Changes only mark state as pending;
 * BuildPacket later drains the ready ring, then a desktop mode, then palette and cursor records,
 * and last the changed cells. CopyRect works ahead instead: it queues the source's pending cells
 * and the copy record in the ring.
 */
#include "screen_encoder.h"

#include <algorithm>

#include "cellstream/byte_cursor.h"
#include "sys/clock.h"
#include "sys/log.h"

ScreenEncoder::ScreenEncoder(EncoderClock clock) : clock_(clock ? std::move(clock) : EncoderClock(clock_ftime_ms)) {}

void ScreenEncoder::Reset(uint8_t* cell_map, const uint8_t* frame_buffer, size_t cell_map_size,
                          size_t frame_buffer_size) {
    if (!cell_map || !frame_buffer) throw 1;
    std::lock_guard hold(lock_);
    cell_map_size_ = cell_map_size;
    frame_buffer_size_ = frame_buffer_size;
    // Without a geometry Coding is false, so no cell is read through the new buffers until SetMode
    // has checked a mode against their sizes.
    geometry_.reset();
    tracker_.Bind(cell_map, cell_map_size, frame_buffer);
    reset_time_ms_ = clock_();
}

void ScreenEncoder::Init(std::span<uint8_t> capabilities) {
    std::lock_guard hold(lock_);
    EncoderCaps caps{};
    // A capability block that is too short leaves the default capabilities in force.
    if (capabilities.size() >= kEncoderCapsSize) caps = EncoderCaps::FromBytes(capabilities.first<kEncoderCapsSize>());
    switches_ = derive_encoder_switches(caps);
    if (switches_.jpeg_combination_ignored)
        HV_LOG(LOG_LEVEL_WARN, "encoder: feature word 0x%x asks for JPEG cells it cannot serve; sent as other cells",
               switches_.feature_word);
    if (switches_.cell_size_ignored) HV_LOG(LOG_LEVEL_WARN, "encoder: unsupported cell size, using 8");
    writer_ = CellStreamWriter(switches_.pack_3bit);
    // Resizing also drops packets still waiting from before.
    ring_.Resize(switches_.ready_ring_entries);
    if (switches_.jpeg_cells && !jpeg_cells_) jpeg_cells_ = std::make_unique<JpegCellBuffer>();
    initialised_ = true;
}

void ScreenEncoder::SetMode(uint32_t width, uint32_t height, uint32_t bits_per_pixel) {
    std::lock_guard hold(lock_);
    if (!initialised_) return;
    std::string why;
    geometry_ = make_screen_geometry(width, height, bits_per_pixel,
                                     {switches_.cell_size, cell_map_size_, frame_buffer_size_}, why);
    // RGB565 and hue cells cover exactly 8 x 8 pixels.
    if (geometry_ && bits_per_pixel == 24 && switches_.rgb565_mode && switches_.cell_size != kFixedCellSize) {
        geometry_.reset();
        why = "RGB565 mode needs 8-pixel cells";
    }
    if (!geometry_) {
        HV_LOG(LOG_LEVEL_ERROR, "encoder: mode %ux%ux%u not supported (%s); nothing is sent", width, height,
               bits_per_pixel, why.c_str());
        return;
    }
    tracker_.SetGeometry(*geometry_);
    scan_.SetGeometry(*geometry_);
    // The buffer may exist from an earlier Init while JPEG cells are now off, so the switch
    // decides whether the coders get it.
    JpegCellBuffer* jpeg = switches_.jpeg_cells ? jpeg_cells_.get() : nullptr;
    if (jpeg) {
        jpeg->Empty();
        // The division rounds down, so only whole cells count: a width of 1366 gives 170.
        jpeg->SetScreen(width / kFixedCellSize, height / kFixedCellSize);
    }
    coders_.Configure(*geometry_, switches_, jpeg);
    ResetState();
}

// Marks everything the device must be told again; the caller holds the lock. The desktop mode goes
// first, and the palette, cursor and cells follow in later packets.
void ScreenEncoder::ResetState() {
    desktop_mode_pending_ = true;
    palette_dirty_ = true;
    coders_.ResetState();
    scan_.ResetResume();
    cursor_.Reset();
    tracker_.ResetStates();
}

void ScreenEncoder::SetPalette(uint32_t first, std::span<const uint32_t> entries) {
    std::lock_guard hold(lock_);
    // Once the first test has passed, the subtraction cannot wrap. A range that runs past the end
    // is refused whole, not cut short.
    if (first > kPaletteEntries || entries.size() > kPaletteEntries - first) return;
    std::copy(entries.begin(), entries.end(), palette_.begin() + first);
    palette_dirty_ = true;
}

void ScreenEncoder::SetCursorShape(int32_t hot_x, int32_t hot_y, std::span<const uint8_t> masks) {
    std::lock_guard hold(lock_);
    cursor_.SetShape(hot_x, hot_y, masks);
}

void ScreenEncoder::MoveCursor(int32_t x, int32_t y, bool store) {
    std::lock_guard hold(lock_);
    cursor_.Move(x, y, store);
}

void ScreenEncoder::AddDirtyRect(const EncoderRect& rect) {
    std::lock_guard hold(lock_);
    // Marking needs a geometry, so changes reported without a usable mode are dropped.
    if (Coding()) tracker_.MarkRect(rect);
}

bool ScreenEncoder::WritePendingRecords(CellByteWriter& out, int64_t room) {
    const size_t start = out.Position();
    // Signed, because room is negative when the packet limit is below the reserve; every size test
    // then fails instead of wrapping to a huge value.
    auto left = [&] { return room - int64_t(out.Position() - start); };
    // On deeper screens the palette stays dirty without holding anything back, and goes out once
    // an 8-bit mode is set.
    if (geometry_->bits_per_pixel == 8 && palette_dirty_) {
        if (left() < int64_t(kPaletteRecordSize)) return false;
        writer_.WritePalette(out, palette_);
        palette_dirty_ = false;
    }
    if (cursor_.ShapeDirty()) {
        if (left() < int64_t(kCursorShapeRecordSize)) return false;
        cursor_.WriteShape(writer_, out);
    }
    if (switches_.cursor_positions && cursor_.PositionChanged()) {
        if (left() < int64_t(kCursorPosRecordSize)) return false;
        cursor_.WritePosition(writer_, out);
    }
    return true;
}

int ScreenEncoder::BuildPacket(std::span<uint8_t> out) {
    std::lock_guard hold(lock_);
    // Ready packets go out even when no mode is usable, and nothing new is added to them.
    if (!ring_.Empty()) {
        const size_t length = ring_.Take(out);
        if (length == 0) HV_LOG(LOG_LEVEL_ERROR, "encoder: a ready packet did not fit in %zu bytes", out.size());
        return int(length);
    }
    if (!Coding()) return 0;

    const size_t limit = std::min<size_t>(out.size(), switches_.max_packet);
    CellByteWriter packet(out.first(limit));
    // The writer may fill the whole limit, but the size checks work with less: a limit of 1000
    // bytes leaves 968 for records.
    const int64_t room = int64_t(limit) - kPacketReserve;
    if (desktop_mode_pending_) {
        if (room < int64_t(kDesktopModeRecordSize)) return 0;
        writer_.WriteDesktopMode(packet, uint16_t(geometry_->width), uint16_t(geometry_->height),
                                 uint16_t(geometry_->bits_per_pixel));
        // The desktop mode travels alone in its packet. The coders are reset along with it because
        // the device forgets the last palette on this record, and a cell that relied on it would
        // get wrong colours.
        desktop_mode_pending_ = false;
        coders_.ResetState();
        return int(packet.Position());
    }
    // A record that does not fit stays pending for a later packet, ahead of any cell.
    if (!WritePendingRecords(packet, room)) return int(packet.Position());
    const EncoderRect screen{0, 0, int32_t(geometry_->width), int32_t(geometry_->height)};
    scan_.Scan(screen, room - int64_t(packet.Position()), true, writer_, packet);
    return int(packet.Position());
}

int ScreenEncoder::BuildJpegCellsBlock(std::span<uint8_t> out) {
    std::lock_guard hold(lock_);
    if (!jpeg_cells_ || !Coding()) return 0;
    auto resend = [this](unsigned x, unsigned y) { tracker_.MarkSend(x, y); };
    CellByteWriter block(out);
    try {
        if (jpeg_cells_->Flush(block, switches_.jpeg_padding, resend)) return int(block.Position());
    } catch (const CellStreamError& e) {
        HV_LOG(LOG_LEVEL_ERROR, "encoder: JPEG cells block does not fit %zu bytes: %s", out.size(), e.what());
        // The cells are marked before the buffer is emptied, since emptying it first would lose
        // track of which ones to send again.
        jpeg_cells_->ForEachCell(resend);
        jpeg_cells_->Empty();
    }
    return 0;
}

bool ScreenEncoder::QueueSource(const EncoderRect& source) {
    // A copy follows its passes at once: their cells cannot wait for a JPEG block.
    coders_.EnableJpeg(false);
    const bool queued = QueueSourcePasses(source);
    // The passes have their own function so that each of its early returns comes back through here
    // and JPEG is switched on again.
    coders_.EnableJpeg(true);
    return queued;
}

bool ScreenEncoder::QueueSourcePasses(const EncoderRect& source) {
    // At most 4096 - 38 = 4058 bytes of cells go into a pass, fewer when the device's packet limit
    // is smaller.
    const int64_t pass_room = int64_t(std::min<size_t>(switches_.max_packet, kCopyPassLimit)) - kCopyPassReserve;
    bool queued = false;
    for (size_t pending = tracker_.PendingCells(source); pending > 0;) {
        // On failure, passes already committed stay in the ring and go out as ordinary cell
        // packets, without a copy record.
        if (ring_.Full()) return false;
        ReadyPacketRing::Entry& entry = ring_.Next();
        CellByteWriter pass(std::span(entry.bytes).first(kCopyPassLimit));
        const size_t length = scan_.Scan(source, pass_room, false, writer_, pass);
        pending = tracker_.PendingCells(source);
        if (length == 0) {
            // A pass that cannot send a pending cell would leave the device
            // copying stale pixels.
            if (pending > 0) return false;
            break;
        }
        entry.length = uint32_t(length);
        ring_.Commit();
        queued = true;
    }
    // With no cells to send first, an empty entry is queued so that the copy record has one of its
    // own to go into.
    if (!queued) {
        if (ring_.Full()) return false;
        ring_.Next().length = 0;
        ring_.Commit();
    }
    return true;
}

bool ScreenEncoder::CopyRect(const EncoderRect& destination, int32_t source_x, int32_t source_y) {
    const uint32_t hold_off = switches_.copy_hold_off_ms;
    // Unsigned subtraction gives the right elapsed time across a clock wrap: from 0xFFFFFFF0 to
    // 0x10 is 32 ms.
    if (uint32_t(clock_() - reset_time_ms_) < hold_off) return false;

    std::lock_guard hold(lock_);
    if (!Coding() || desktop_mode_pending_) return false;
    // Widened to 64 bits so that extreme coordinates cannot overflow here or in the screen test.
    // The right and bottom edges are exclusive.
    const int64_t w = int64_t(destination.x1) - destination.x0, h = int64_t(destination.y1) - destination.y0;
    const int64_t width = geometry_->width, height = geometry_->height;
    auto on_screen = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x + w <= width && y + h <= height; };
    if (w <= 0 || h <= 0 || !on_screen(destination.x0, destination.y0) || !on_screen(source_x, source_y)) return false;

    const EncoderRect source{source_x, source_y, int32_t(source_x + w), int32_t(source_y + h)};
    // Too many pending cells refuse the copy before anything is queued.
    if (tracker_.PendingCells(source) > switches_.pending_copy_cells) return false;
    if (!QueueSource(source)) return false;
    // The copy record ends the last entry queued: a pass leaves room for it.
    ReadyPacketRing::Entry& entry = ring_.Last();
    CellByteWriter record(std::span(entry.bytes).subspan(entry.length));
    writer_.WriteCopyRect(record, uint16_t(source_x), uint16_t(source_y), uint16_t(destination.x0),
                          uint16_t(destination.y0), uint16_t(destination.x1), uint16_t(destination.y1));
    // The entry was committed with the cells' length alone; the lock keeps BuildPacket from taking
    // it before the copy record is counted in.
    entry.length += uint32_t(record.Position());
    // What was drawn into the destination after the copy must still be sent,
    // so its cells are compared with the moved shadow rather than cleared.
    tracker_.MoveShadow(destination, uint32_t(source_x), uint32_t(source_y));
    tracker_.MarkRect(destination);
    return true;
}

void ScreenEncoder::Release() {
    std::lock_guard hold(lock_);
    // Geometry and switches are kept, so coding can resume without another SetMode, beginning with
    // a desktop mode record.
    if (Coding()) ResetState();
}
