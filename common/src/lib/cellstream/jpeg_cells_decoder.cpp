// The JPEG cells block: one picture of paired 8 x 8 cells and the list of
// where they go (see the cell planes layout below).
#include <string>
#include <vector>

#include "cellstream/cell_codecs.h"
#include "cellstream/cell_decoder.h"

namespace {

[[noreturn]] void refuse(const std::string& text) { throw CellStreamError(CellStreamFault::kBadJpeg, text); }

struct CellPlace {
    unsigned x;
    unsigned y;
};

constexpr unsigned kCellsPerPair = 2;
constexpr unsigned kMaxJpegCells = kJpegRowLimit / kJpegRowsPerPair * kCellsPerPair;

}  // namespace

void CellDecoder::DecodeJpegCells(CellByteReader& in) {
    in.U16();  // the header word, already recognised
    if (jpeg_padding_ && in.U16() != 0) refuse("padding bytes are not zero");
    if (!frame_.HasMode())
        throw CellStreamError(CellStreamFault::kNoMode, "JPEG cells block before any desktop mode record");
    if (frame_.bits_per_pixel != 24 || cell_size_ != kFixedCellSize)
        refuse("JPEG cells outside a 24-bit screen with 8-pixel cells");
    const uint32_t following = in.U32();
    if (following != in.Remaining())
        refuse("block length " + std::to_string(following) + " but " + std::to_string(in.Remaining()) +
               " bytes follow");
    const uint32_t picture_length = in.U32();
    if (picture_length > in.Remaining() || (in.Remaining() - picture_length) % sizeof(JpegCellEntry) != 0 ||
        in.Remaining() - picture_length < sizeof(JpegCellEntry))
        refuse("picture length " + std::to_string(picture_length) + " does not leave a whole cell list");
    const auto picture = in.Take(picture_length);

    const uint8_t kind = in.U8(), mode = in.U8(), width_cells = in.U8(), height_cells = in.U8();
    // Compared unnarrowed: a screen of 256 cells must not match a byte that wrapped to 0.
    if (kind != kJpegEntryHeader || mode != kJpegCellMode || width_cells != frame_.width / 8 ||
        height_cells != frame_.height / 8)
        refuse("list header does not match the screen");

    std::vector<CellPlace> cells;
    while (!in.AtEnd()) {
        const uint8_t entry_kind = in.U8(), run = in.U8(), x = in.U8(), y = in.U8();
        if (entry_kind != kJpegEntryRun || run == 0)
            refuse("list entry of kind " + std::to_string(entry_kind) + " and run " + std::to_string(run));
        if (unsigned(x) + run > frame_.columns || y >= frame_.rows)
            throw CellStreamError(CellStreamFault::kOutOfGrid, "JPEG cell run outside the grid");
        if (cells.size() + run > kMaxJpegCells) refuse("more cells than one picture holds");
        for (unsigned k = 0; k < run; ++k) cells.push_back({unsigned(x) + k, y});
    }
    if (cells.empty()) refuse("cell list without cells");

    const unsigned rows = unsigned((cells.size() + 1) / kCellsPerPair) * kJpegRowsPerPair;
    std::vector<uint8_t> plane0(size_t(rows) * kJpegPictureWidth), plane1(size_t(rows / 2) * kJpegPictureWidth / 2),
        plane2(plane1.size());
    if (!decompress_cell_planes(picture, rows, plane0.data(), plane1.data(), plane2.data()))
        refuse("picture is not a " + std::to_string(kJpegPictureWidth) + " x " + std::to_string(rows) +
               " raw YCbCr picture");

    // Cells come in pairs A, B in list order. For cell row r of pair p (base
    // rows 16p in plane 0, 8p in planes 1 and 2): plane 0 row r holds A's first
    // and second bytes, plane 0 row 8 + r A's third and B's first bytes, planes
    // 1 and 2 row r B's second and third bytes, 8 pixels each.
    for (size_t k = 0; k < cells.size(); ++k) {
        const size_t pair = k / kCellsPerPair;
        const bool second = k % kCellsPerPair;
        for (unsigned r = 0; r < kFixedCellSize; ++r) {
            const uint8_t* upper = &plane0[(pair * kJpegRowsPerPair + r) * kJpegPictureWidth];
            const uint8_t* lower = &plane0[(pair * kJpegRowsPerPair + 8 + r) * kJpegPictureWidth];
            const uint8_t* chroma1 = &plane1[(pair * 8 + r) * 8];
            const uint8_t* chroma2 = &plane2[(pair * 8 + r) * 8];
            const uint8_t* p0 = second ? lower + 8 : upper;
            const uint8_t* p1 = second ? chroma1 : upper + 8;
            const uint8_t* p2 = second ? chroma2 : lower;
            auto row = CellRow(cells[k].x, cells[k].y, r);
            for (unsigned c = 0; c < kFixedCellSize; ++c) {
                row[c * 3 + 0] = p0[c];
                row[c * 3 + 1] = p1[c];
                row[c * 3 + 2] = p2[c];
            }
        }
    }
}
