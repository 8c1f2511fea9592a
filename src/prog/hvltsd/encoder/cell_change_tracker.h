// Change detection: the cell state map that the frame buffer's writer marks,
// and the shadow copy of what was last sent of each cell. A cell's state byte
// says whether it may have changed; the shadow tells whether it did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "screen_encoder_api.h"
#include "screen_geometry.h"

// States of the cell state map; any other non-zero value means "compare".
inline constexpr uint8_t kCellUnchanged = 0;
inline constexpr uint8_t kCellMaybeChanged = 1;
inline constexpr uint8_t kCellSend = 2;

// The most cells SkipUnchangedRun compares at once: a changed run costs one wasted compare.
inline constexpr uint32_t kUnchangedRunCells = 16;

// A rectangle of cells, bounds inclusive.
struct CellSpan {
    uint32_t x0, y0, x1, y1;
};

class CellChangeTracker {
public:
    void Bind(uint8_t* cell_map, size_t cell_map_bytes, const uint8_t* frame_buffer);
    // A new mode: a fresh shadow copy, then ResetStates.
    void SetGeometry(const ScreenGeometry& geometry);
    // Every cell to be sent without comparing; the shadow matches nothing.
    void ResetStates();

    // The cells a pixel rectangle touches, clipped to the screen; false when none.
    bool CellsOf(const EncoderRect& rect, CellSpan& cells) const;
    // Marks the cells of `rect` to be compared, leaving those already to be sent.
    void MarkRect(const EncoderRect& rect);
    // Cells of `rect` whose state is not "unchanged".
    size_t PendingCells(const EncoderRect& rect) const;

    // The first cell of row y from column x to end_x (inclusive) whose state
    // is not "unchanged"; end_x + 1 when there is none. Steps over unchanged
    // cells eight at a time: most of a screen is unchanged most of the time.
    uint32_t NextPending(uint32_t y, uint32_t x, uint32_t end_x) const;

    // Compares a run of "maybe changed" cells wholly on the screen from
    // (x, y) on, up to kUnchangedRunCells and end_x, row by row across the
    // cells rather than cell by cell. When none differs from the shadow their
    // states are cleared; otherwise (or when the run is shorter than two
    // cells) the states stay as they were. `cells`: the run's length.
    struct UnchangedRun {
        uint32_t cells = 0;
        bool unchanged = false;
    };
    UnchangedRun SkipUnchangedRun(uint32_t x, uint32_t y, uint32_t end_x);

    // Takes the cell's state (clearing it) and, when the cell is to be sent,
    // copies its pixels into `cell` (CellBytes bytes) and the shadow. False
    // when there is nothing to send.
    bool ReadCell(uint32_t x, uint32_t y, std::span<uint8_t> cell);

    // Marks cell (x, y) to be sent again without comparing.
    void MarkSend(uint32_t x, uint32_t y);

    // Moves the shadow's pixels of the source rectangle onto `destination`,
    // as the device does with a copy record. Both rectangles lie on the screen.
    void MoveShadow(const EncoderRect& destination, uint32_t source_x, uint32_t source_y);

private:
    // The visible bytes of row `row` of cell (x, y): pixels past the screen's
    // right edge belong to the next row's first cell, and rows past its bottom
    // to nothing, so neither is compared nor recorded as sent.
    size_t VisibleBytes(uint32_t x, uint32_t y, uint32_t row) const;
    // ReadCell once the state is taken: compares with the shadow when
    // `compare`, copies the pixels when they are to be sent.
    bool ReadChangedCell(uint32_t x, uint32_t y, bool compare, std::span<uint8_t> cell);
    // The same for a cell wholly on the screen whose rows are kRowBytes long.
    template <size_t kRowBytes>
    bool ReadWholeCell(size_t offset, bool compare, std::span<uint8_t> cell);

    uint8_t* cell_map_ = nullptr;
    size_t cell_map_bytes_ = 0;
    const uint8_t* frame_buffer_ = nullptr;
    ScreenGeometry geometry_;
    std::vector<uint8_t> shadow_;
    // Cells not sent since the last reset, one byte each. The state map is
    // the frame buffer writer's too: a "compare" it writes over our "send"
    // after a mode change must not let a cell that happens to equal the
    // fresh shadow go unsent.
    std::vector<uint8_t> unsent_;
};
