// Writes a few valid streams as starting inputs for the decoder's fuzz target,
// in its input layout (two capability bytes, then length-prefixed messages).
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "byteorder/little_endian.h"
#include "cell_picture.h"
#include "cellstream/byte_cursor.h"
#include "cellstream/cell_decoder.h"
#include "cellstream/cell_stream_writer.h"
#include "fuzz_switches.h"

namespace {

// A picture of two flat cells, compressed as the JPEG cell buffer does.
std::vector<uint8_t> two_cell_picture() {
    CellPixels cell;
    cell.fill(90);
    // Two cells fill exactly one pair, so the picture is 16 x 16 and fits a cell list that places
    // two cells.
    return CellPlanes({cell, cell}).Compress(85);
}

// Collects one stream in bytes_: the two capability bytes, then each message once EndMessage has
// put its 16-bit length in front of it. Records are first written into buffer_ through Out, while
// the writer keeps its position from one message to the next.
class Seed {
public:
    Seed(uint8_t features, uint8_t cell_size) : bytes_{features, cell_size}, writer_(features & 0x02) {}

    CellStreamWriter& Writer() { return writer_; }
    CellByteWriter& Out() { return out_; }
    void EndMessage() {
        const auto m = out_.Written();
        bytes_.push_back(uint8_t(m.size()));
        bytes_.push_back(uint8_t(m.size() >> 8));
        bytes_.insert(bytes_.end(), m.begin(), m.end());
        // Assigning over out_ starts again at the front of buffer_ and keeps the reference that
        // main took from Out valid.
        out_ = CellByteWriter(buffer_);
    }
    // A seed the decoder refuses would only teach the fuzzer the refusals.
    bool DecodesCleanly() const {
        // One decoder reads all messages, because the later ones need the desktop mode that the
        // first one sets.
        CellDecoder decoder(fuzz_switches(bytes_[0], bytes_[1]));
        size_t at = 2;
        while (at + 2 <= bytes_.size()) {
            const size_t length = byteorder::load_le16(&bytes_[at]);
            const CellDecodeResult r = decoder.DecodeMessage(std::span(bytes_).subspan(at + 2, length));
            if (!r.ok) {
                std::fprintf(stderr, "seed refused: %s\n", r.text.c_str());
                return false;
            }
            at += 2 + length;
        }
        return true;
    }
    void Save(const std::string& path) const {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    }

private:
    std::vector<uint8_t> bytes_;
    CellStreamWriter writer_;
    std::array<uint8_t, 4096> buffer_{};
    CellByteWriter out_{buffer_};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::array<uint8_t, 9> colours{1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<uint8_t> idx(64);
    for (size_t k = 0; k < idx.size(); ++k) idx[k] = uint8_t(k % 3);
    std::array<uint8_t, 96> yuv{};
    std::array<uint8_t, 16> hue{};
    std::array<uint8_t, 128> mask{};
    std::array<uint32_t, 256> palette{};

    for (uint8_t features : {0x00, 0x03, 0x07}) {
        Seed s(features, 2);
        CellStreamWriter& w = s.Writer();
        CellByteWriter& o = s.Out();
        const size_t depth = features & 1 ? 3 : 2;  // RGB565 cells without feature bit 1
        w.WriteDesktopMode(o, 64, 32, 24);
        s.EndMessage();
        w.WriteCursorShape(o, {1, 2, 3, 4, mask, mask});
        w.WriteCursorPos(o, 9, 9);
        w.WritePalette(o, palette);
        // Three colours take 9 bytes at depth 3 and 6 at depth 2, and idx cycles through 0, 1 and
        // 2 so that each of them is used.
        w.WriteRectCompressed(o, 0, 0, {3, std::span(colours).first(3 * depth), idx});
        // Repeating (0, 0) twice leaves (2, 0) as the last cell, so the next cell at (4, 0) is not
        // its right neighbour and has to carry a coordinate.
        w.WriteRepeat(o, 2, true);
        w.WriteShortRectCompressedNoPal(o, 4, 0, {2, {}, std::vector<uint8_t>(64, 1)});
        w.WriteOp3Cell(o, 0, 1, {2, std::span(colours).first(2 * depth), std::vector<uint8_t>(64, 1)});
        w.WriteOp3CellNoPal(o, 1, 1, {2, {}, std::vector<uint8_t>(64, 1)});
        w.WriteCopyRect(o, 0, 0, 8, 8, 24, 16);
        s.EndMessage();
        if (features & 1) {
            w.WriteYuvCell(o, 2, 2, yuv, true);
            w.WriteYuvCell(o, 3, 2, yuv, false);
            s.EndMessage();
            // The first entry states the screen in cells, 64 / 8 = 8 by 32 / 8 = 4, and the second
            // is a run of two cells at (5, 3) and (6, 3), as many as the picture holds.
            const std::array<JpegCellEntry, 2> entries{{{1, 1, 8, 4}, {2, 2, 5, 3}}};
            // The decoder wants the block length to equal the rest of the message, so nothing may
            // be written after this block before EndMessage.
            write_jpeg_cells(o, features & 4, two_cell_picture(), entries);
        } else {
            w.WriteRect(o, 2, 2, std::vector<uint8_t>(192, 7));
            w.WriteHueCell(o, 2, 2, hue);
        }
        s.EndMessage();
        if (!s.DecodesCleanly()) return 1;
        s.Save(folder + "/seed-" + std::to_string(features));
    }
    return 0;
}
