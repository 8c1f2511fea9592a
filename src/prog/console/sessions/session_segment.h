// A watched session's video segment, attached read-only by the screen view.
// The segment is written by other processes (and handed to the session's
// user), so its frame-buffer geometry is copied once and checked against
// the attached size; only the checked copy is used afterwards.
#pragma once

#include <cstdint>

#include "console/sessions/frame_layout.h"

struct VirtualDevice;

class SessionSegment {
public:
    SessionSegment() = default;
    ~SessionSegment();
    SessionSegment(const SessionSegment&) = delete;
    SessionSegment& operator=(const SessionSegment&) = delete;

    // Opens the segment keyed by the station id, attaches it read-only and
    // checks its frame buffer; false (and a log line) when any step fails.
    bool Open(uint32_t station_id);
    const FrameLayout& Layout() const { return layout_; }
    // The first byte of the frame buffer; valid after a successful Open.
    const uint8_t* Pixels() const { return base_ + layout_.offset; }

private:
    void Close();

    VirtualDevice* device_ = nullptr;
    const uint8_t* base_ = nullptr;
    FrameLayout layout_;
};
