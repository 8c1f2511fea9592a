// The cell scan: walks the cells of a pixel rectangle row by row, reads each
// changed one and hands it to the coder manager until the room runs out. A
// scan with the resume flag continues next time at the cell that did not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cell_change_tracker.h"
#include "cell_coder_manager.h"
#include "screen_encoder_api.h"
#include "screen_geometry.h"

class CellByteWriter;
class CellStreamWriter;

// Room a cell read needs beyond the cell's bytes, and what a scan keeps back.
inline constexpr int64_t kCellRecordSlack = 47;
inline constexpr int64_t kScanReserve = 32;

class CellScan {
public:
    CellScan(CellChangeTracker& tracker, CellCoderManager& coders) : tracker_(tracker), coders_(coders) {}

    void SetGeometry(const ScreenGeometry& geometry);
    void ResetResume() { resume_x_ = resume_y_ = 0; }

    // Appends the records of the changed cells of `rect` to `out`, using at
    // most `room` bytes; returns the bytes written.
    size_t Scan(const EncoderRect& rect, int64_t room, bool resume, CellStreamWriter& writer, CellByteWriter& out);

private:
    CellChangeTracker& tracker_;
    CellCoderManager& coders_;
    ScreenGeometry geometry_;
    std::vector<uint8_t> cell_;  // the working cell
    uint32_t resume_x_ = 0, resume_y_ = 0;
};
