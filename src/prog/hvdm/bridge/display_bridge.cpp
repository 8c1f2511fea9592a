/*
 * Carries changes from the X capture to the segment writer. The mode is matched first, because the
 * pixel copies take their bounds and pixel size from the writer's mode. Start makes one full pass;
 * Step then copies what the capture reports, and a new screen size counts as damage to the whole
 * screen. The last palette and pointer position are kept between passes so that unchanged values
 * are not written again.
 */
#include "display_bridge.h"

#include <algorithm>

namespace {

// Past this many areas one read of their bounding box is cheaper than a
// round trip each.
constexpr size_t kMaxAreasPerBatch = 16;

// Needs at least one area, since the first one seeds the box. {0, 0, 10, 10} and {50, 20, 10, 10}
// give {0, 0, 60, 30}.
Area BoundingBox(const std::vector<Area>& areas) {
    int x0 = areas[0].x, y0 = areas[0].y, x1 = x0 + areas[0].width, y1 = y0 + areas[0].height;
    for (const Area& a : areas) {
        x0 = std::min(x0, a.x);
        y0 = std::min(y0, a.y);
        x1 = std::max(x1, a.x + a.width);
        y1 = std::max(y1, a.y + a.height);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// Leaves the segment alone when width, height and depth already agree. A screen that the segment's
// geometry cannot hold is refused before SetMode, so the old mode stays in place.
BridgeStep DisplayBridge::MatchMode() {
    const SegmentMode screen = {static_cast<uint32_t>(capture_.Width()), static_cast<uint32_t>(capture_.Height()),
                                TargetBitsPerPixel(capture_.Format())};
    const SegmentMode& current = writer_.Mode();
    if (screen.width == current.width && screen.height == current.height &&
        screen.bits_per_pixel == current.bits_per_pixel)
        return BridgeStep::kRunning;
    // A full ring only delays the relay's notice; the mode fields are set.
    if (!SegmentModeFits(writer_.Geometry(), screen)) return BridgeStep::kScreenUnusable;
    writer_.SetMode(screen);
    return BridgeStep::kRunning;
}

BridgeStep DisplayBridge::Start() {
    if (MatchMode() != BridgeStep::kRunning) return BridgeStep::kScreenUnusable;
    // The palette goes first, so that on an 8-bit screen the entries are there before the pixels
    // that index them.
    CopyPalette();
    CopyAreas({{0, 0, capture_.Width(), capture_.Height()}});
    CopyCursor();
    FollowPointer();
    return BridgeStep::kRunning;
}

BridgeStep DisplayBridge::Step() {
    XChanges changes = capture_.TakeChanges();
    if (changes.screen_size) {
        if (MatchMode() != BridgeStep::kRunning) return BridgeStep::kScreenUnusable;
        // Replaces the reported areas, which may describe the screen at its old size.
        changes.damage = {{0, 0, capture_.Width(), capture_.Height()}};
    }
    if (!changes.damage.empty()) {
        CopyPalette();
        CopyAreas(changes.damage);
    }
    if (changes.cursor_shape) CopyCursor();
    if (changes.pointer_moved || !capture_.ReportsMotion()) FollowPointer();
    return BridgeStep::kRunning;
}

void DisplayBridge::CopyAreas(const std::vector<Area>& areas) {
    std::vector<Area> batch = areas;
    if (batch.size() > kMaxAreasPerBatch) batch = {BoundingBox(batch)};
    const SegmentMode& mode = writer_.Mode();
    const uint32_t bytes_per_pixel = mode.bits_per_pixel / 8, pitch = writer_.Pitch();
    bool written = false;
    for (const Area& area : batch) {
        // The screen and the segment agree on the mode here; clip to both.
        const int x1 = std::min<int64_t>(int64_t{area.x} + area.width, mode.width);
        // Summed in 64 bits so that a far-reaching area cannot overflow int before it is cut. At
        // height 1080, y 1000 with height 200 ends at 1080.
        const int y1 = std::min<int64_t>(int64_t{area.y} + area.height, mode.height);
        // An area that starts at a negative position is dropped whole, not trimmed.
        if (area.x < 0 || area.y < 0 || area.x >= x1 || area.y >= y1) continue;
        const Area clipped = {area.x, area.y, x1 - area.x, y1 - area.y};
        size_t stride = 0;
        const uint8_t* pixels = capture_.Read(clipped, &stride);
        // A failed read costs this area alone; the rest of the batch is still copied.
        if (!pixels) continue;
        uint8_t* target =
            writer_.Frame() + static_cast<size_t>(clipped.y) * pitch + static_cast<size_t>(clipped.x) * bytes_per_pixel;
        ConvertRows(capture_.Format(), pixels, stride, clipped.width, clipped.height, target, pitch);
        writer_.MarkCells(clipped.x, clipped.y, x1, y1);
        written = true;
    }
    // Added after the last area, so a reader that sees the new count finds the whole batch in
    // place; a batch that wrote nothing is not announced.
    if (written) writer_.AddChange();
}

void DisplayBridge::CopyCursor() {
    if (!writer_.HasCursor()) return;
    const CursorPlanes planes = capture_.Cursor();
    writer_.SetCursor(planes.image.data(), planes.mask.data(), planes.hot_x, planes.hot_y, planes.visible);
}

void DisplayBridge::FollowPointer() {
    int x = 0, y = 0;
    // The remembered position makes repeated calls cheap for the segment: a pointer at rest causes
    // no write. It starts at -1, -1, so a first position on the screen counts as a move.
    if (!writer_.HasCursor() || !capture_.Pointer(&x, &y) || (x == pointer_x_ && y == pointer_y_)) return;
    pointer_x_ = x;
    pointer_y_ = y;
    writer_.MoveCursor(x, y);
}

void DisplayBridge::CopyPalette() {
    if (writer_.Mode().bits_per_pixel != 8 || writer_.PaletteEntries() == 0) return;
    const int count = static_cast<int>(writer_.PaletteEntries());
    std::vector<uint32_t> now = capture_.Palette(count);
    // On first use or after a change of count, the old entries become all ones, so that real
    // colours differ from them and get written.
    if (palette_.size() != now.size()) palette_.assign(now.size(), 0xFFFFFFFFu);
    // One write for the span from the first to the last changed entry.
    size_t first = now.size(), last = 0;
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i] != palette_[i]) {
            first = std::min(first, i);
            last = i;
        }
    if (first > last) return;
    // If entries 3 and 7 changed, entries 3 to 7 go out as a count of 5, including the unchanged
    // ones between.
    writer_.SetPalette(static_cast<uint32_t>(first), static_cast<uint32_t>(last - first + 1), now.data() + first);
    palette_ = now;
}
