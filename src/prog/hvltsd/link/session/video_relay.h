// The video relay of a station link: follows the segment's cursor, palette
// and command ring, feeds the screen encoder and hands its packets to the
// video slot. The segment belongs to the session user, so every word taken
// from it is copied once and checked; a bad value is logged and skipped.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "link/common/link_state.h"
#include "link/session/station_segment.h"

// Limit of a JPEG cells block's compressed part, and the buffer it needs.
constexpr size_t kJpegCellsLimit = 204800;

class VideoRelay {
public:
    // Sends `message` (slot header room, then the body) on the video slot;
    // false when nothing went out.
    using SendVideo = std::function<bool(std::span<uint8_t> message, size_t body_length)>;
    // Forwards a stream control value from the command ring.
    using StreamControl = std::function<void(uint32_t value)>;

    VideoRelay(LinkState& state, StationSegment& segment, SendVideo send, StreamControl stream_control = {});

    // One pass on tick bits 0x1 and 0x2; `active`: the video role is on.
    // `packet` is the send buffer for cell packets (slot header room first).
    void Run(bool active, std::span<uint8_t> packet);

private:
    bool TakeCursor(IScreenEncoder& encoder);
    bool TakePalette(IScreenEncoder& encoder);
    void TakeCommand(IScreenEncoder& encoder);
    void ApplyMode(IScreenEncoder& encoder);
    void ApplyDamage(IScreenEncoder& encoder, const uint32_t* args);
    // Up to two encoder rounds; false when the relay continues on the next pass.
    bool SendRounds(IScreenEncoder& encoder, std::span<uint8_t> packet);
    void FoldChangeCounter();

    LinkState& state_;
    StationSegment& segment_;
    SendVideo send_;
    StreamControl stream_control_;
    uint32_t snapshot_ = 0;
    // The current mode as last accepted from the segment.
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t bits_per_pixel_ = 0;
    std::array<uint32_t, kLinkPaletteEntries> palette_{};
    std::vector<uint8_t> jpeg_block_;
    // A corrupt ring is reported once until it reads well again.
    bool ring_fault_logged_ = false;
};
