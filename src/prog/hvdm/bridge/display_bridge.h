// Mirrors one X screen into one station segment. Each step takes what the
// X connection reported and writes it in the segment's order: pixels, then
// the cell marks, then one add to the change counter; the cursor and the
// palette with their change bits; a new screen size as a mode entry.
#pragma once

#include <cstdint>
#include <vector>

#include "segwriter/segment_writer.h"
#include "x_capture.h"

enum class BridgeStep {
    kRunning,
    kScreenUnusable,  // the screen's size or format cannot be drawn into the segment
};

class DisplayBridge {
public:
    DisplayBridge(XCapture& capture, SegmentWriter& writer) : capture_(capture), writer_(writer) {}

    // Brings the segment to the screen's mode and copies the whole screen,
    // the cursor and the palette once.
    BridgeStep Start();
    // One pass over the changes that have arrived, and the pointer if it
    // moved (or when the display cannot tell).
    BridgeStep Step();
    // Looks where the pointer is: for moves that come without an event (a
    // warp over a window that takes its motion).
    void FollowPointer();

private:
    BridgeStep MatchMode();
    void CopyAreas(const std::vector<Area>& areas);
    void CopyCursor();
    void CopyPalette();

    XCapture& capture_;
    SegmentWriter& writer_;
    std::vector<uint32_t> palette_;
    int pointer_x_ = -1;
    int pointer_y_ = -1;
};
