/*
 * Walks the cells of a rectangle row by row, passing those the tracker reports as changed to the
 * coder manager until the output room or the JPEG block runs out. A resumable scan remembers the
 * cell where it stopped and the next one continues there.
 */
#include "cell_scan.h"

#include "cellstream/byte_cursor.h"

namespace {

// The last cell column (or row) of a scan: inclusive of the cell after a
// non-aligned edge, kept on the screen.
uint32_t end_cell(int64_t edge, uint32_t cell, uint32_t extent) {
    int64_t e = edge;
    // With 8-pixel cells, edge 20 becomes 28 and gives cell 3, while edge 16 gives cell 2. A
    // negative edge ends at cell 0.
    if (e % cell != 0) e += cell;
    if (e >= int64_t(extent)) e = int64_t(extent) - 1;
    return e < 0 ? 0 : uint32_t(e / cell);
}

}  // namespace

void CellScan::SetGeometry(const ScreenGeometry& geometry) {
    geometry_ = geometry;
    cell_.assign(geometry.CellBytes(), 0);
    ResetResume();
}

size_t CellScan::Scan(const EncoderRect& rect, int64_t room, bool resume, CellStreamWriter& writer,
                      CellByteWriter& out) {
    const uint32_t cell = geometry_.cell_size;
    const uint32_t start_x = uint32_t(std::max(rect.x0, 0)) / cell, start_y = uint32_t(std::max(rect.y0, 0)) / cell;
    const uint32_t end_x = end_cell(rect.x1, cell, geometry_.width);
    const uint32_t end_y = end_cell(rect.y1, cell, geometry_.height);
    uint32_t x = resume ? resume_x_ : start_x, y = resume ? resume_y_ : start_y;
    // A saved position outside this rectangle cannot be continued, so the scan starts over.
    if (x < start_x || x > end_x || y < start_y || y > end_y) x = start_x, y = start_y;

    const size_t start = out.Position();
    const int64_t cell_need = int64_t(geometry_.CellBytes()) + kCellRecordSlack;
    bool complete = true;
    uint32_t run_retry_x = 0;
    for (; y <= end_y; ++y, x = start_x, run_retry_x = 0) {
        for (; x <= end_x; ++x) {
            x = tracker_.NextPending(y, x, end_x);
            if (x > end_x) break;
            // A run that held a change is left to the cell-by-cell path.
            if (x >= run_retry_x) {
                const CellChangeTracker::UnchangedRun run = tracker_.SkipUnchangedRun(x, y, end_x);
                if (run.unchanged) {
                    // The loop's own ++x steps over the run's last cell.
                    x += run.cells - 1;
                    continue;
                }
                // Avoids comparing the same run again from each of its cells: a changed run of 16
                // at column 4 delays the next attempt to column 20.
                run_retry_x = x + run.cells;
            }
            const int64_t written = int64_t(out.Position() - start);
            // Checked before ReadCell, which clears the state: the cell not coded stays pending
            // for a later scan.
            if (written >= room - kScanReserve || room - written - kScanReserve <= cell_need ||
                !coders_.JpegRoomLeft()) {
                complete = false;
                break;
            }
            if (!tracker_.ReadCell(x, y, cell_)) continue;
            coders_.Code({uint8_t(x), uint8_t(y), cell_}, writer, out);
        }
        if (!complete) break;
    }
    if (resume) {
        resume_x_ = complete ? start_x : x;
        resume_y_ = complete ? start_y : y;
    }
    // Flushed before the size is taken, so a pending repeat record is counted.
    coders_.FlushRepeat(writer, out);
    return out.Position() - start;
}
