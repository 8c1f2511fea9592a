// The per-connection screen encoder: turns the session's frame buffer, its
// cell state map and the changes the video relay reports into packets of the
// cell stream within the device's packet size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "cell_change_tracker.h"
#include "cell_coder_manager.h"
#include "cell_scan.h"
#include "cellstream/cell_stream_writer.h"
#include "cellstream/encoder_caps.h"
#include "cursor_state.h"
#include "jpeg/jpeg_cell_buffer.h"
#include "ready_packet_ring.h"
#include "screen_encoder_api.h"
#include "screen_geometry.h"

// Milliseconds of the process clock (clock_ftime_ms), modulo 2^32.
using EncoderClock = std::function<uint32_t()>;

// Room every packet keeps back, and the largest copy pass before its copy record.
inline constexpr int64_t kPacketReserve = 32;
inline constexpr size_t kCopyPassLimit = 4096;
inline constexpr int64_t kCopyPassReserve = 38;

class ScreenEncoder : public IScreenEncoder {
public:
    explicit ScreenEncoder(EncoderClock clock = {});

    // Throws 1 when the map or the frame buffer is missing.
    void Reset(uint8_t* cell_map, const uint8_t* frame_buffer, size_t cell_map_size, size_t frame_buffer_size) override;
    void Init(std::span<uint8_t> capabilities) override;
    // A mode the encoder cannot code is logged; until the next mode nothing
    // new is sent and copies are refused.
    void SetMode(uint32_t width, uint32_t height, uint32_t bits_per_pixel) override;
    void SetPalette(uint32_t first, std::span<const uint32_t> entries) override;
    void SetCursorShape(int32_t hot_x, int32_t hot_y, std::span<const uint8_t> masks) override;
    void MoveCursor(int32_t x, int32_t y, bool store) override;
    void AddDirtyRect(const EncoderRect& rect) override;
    // Refused within the hold-off after Reset, while a desktop mode is still to
    // be sent, when either rectangle leaves the screen, or when the source's
    // pending cells cannot all be queued ahead of the copy record.
    bool CopyRect(const EncoderRect& destination, int32_t source_x, int32_t source_y) override;
    // `out` holds at least the device's max packet.
    int BuildPacket(std::span<uint8_t> out) override;
    // Cells whose block cannot be made, or does not fit `out`, are marked to be sent again.
    int BuildJpegCellsBlock(std::span<uint8_t> out) override;
    void Release() override;

    const EncoderSwitches& Switches() const { return switches_; }

private:
    void ResetState();
    bool Coding() const { return initialised_ && geometry_.has_value(); }
    // Queues the source's pending cells in copy passes, then leaves the last
    // entry queued open for the copy record; false when the ring fills or a
    // pending cell cannot be sent.
    bool QueueSource(const EncoderRect& source);
    bool QueueSourcePasses(const EncoderRect& source);
    // Palette and cursor records still to be sent; false when one did not fit.
    bool WritePendingRecords(CellByteWriter& out, int64_t room);

    EncoderClock clock_;
    std::mutex lock_;

    // Every mode must fit these (the buffers themselves are the tracker's).
    size_t cell_map_size_ = 0;
    size_t frame_buffer_size_ = 0;
    uint32_t reset_time_ms_ = 0;

    bool initialised_ = false;
    EncoderSwitches switches_;
    std::optional<ScreenGeometry> geometry_;

    std::array<uint32_t, kPaletteEntries> palette_{};
    bool palette_dirty_ = false;
    bool desktop_mode_pending_ = false;
    CursorState cursor_;

    CellStreamWriter writer_{false};
    CellChangeTracker tracker_;
    std::unique_ptr<JpegCellBuffer> jpeg_cells_;  // only with the JPEG path switched on
    CellCoderManager coders_;
    CellScan scan_{tracker_, coders_};
    ReadyPacketRing ring_;
};
