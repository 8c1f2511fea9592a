/*
 * Compresses one picture, given as RGB rows, a YCbCr block or paired-cell planes, into the
 * caller's buffer through a table of library functions. Compress checks the arguments and repeats
 * CompressOnce at falling quality while the result is too large. CompressOnce drives the library
 * with its own error and destination managers, and StageYCbCrRows feeds it padded rows for YCbCr
 * input. AdaptQuality then sets the quality the next picture starts from, by how much of the limit
 * was used. Init supplies the quality and limit for all this and comes first.
 */
#include "jpg_compressor.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstring>

#include "cellstream/cell_stream_format.h"
#include "sys/log.h"

namespace {

// Library errors come back here instead of ending the process.
struct ErrorTrap {
    // Must stay the first member: the library hands back a pointer to it, which on_library_error
    // casts to the whole ErrorTrap.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void on_library_error(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    HV_LOG(LOG_LEVEL_ERROR, "JPEG compression failed: %s", text);
    // The library does not expect error_exit to return. The jump lands in CompressOnce, whose
    // frame is still active because the library runs inside it.
    std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}

// Replaces the library's default, which prints to stderr.
void on_library_message(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    HV_LOG(LOG_LEVEL_DEBUG, "JPEG: %s", text);
}

// Output goes to the room at dst; when the room is used up writing starts
// again at dst and the room is added to the total, so the total says how
// large the picture was even when it did not fit.
struct MemoryDestination {
    // First member for the same reason as in ErrorTrap: info->dest is cast back to the whole
    // structure.
    jpeg_destination_mgr manager;
    uint8_t* base;
    size_t room;
    size_t total;
};

MemoryDestination& destination_of(j_compress_ptr info) { return *reinterpret_cast<MemoryDestination*>(info->dest); }

void destination_init(j_compress_ptr info) {
    MemoryDestination& d = destination_of(info);
    d.manager.next_output_byte = d.base;
    d.manager.free_in_buffer = d.room;
    d.total = 0;
}

boolean destination_empty(j_compress_ptr info) {
    MemoryDestination& d = destination_of(info);
    // The library calls this when the room is full. With a room of 1000, a picture of 2500 bytes
    // comes here twice, giving total 2000, and CompressOnce adds the last 500.
    d.total += d.room;
    d.manager.next_output_byte = d.base;
    d.manager.free_in_buffer = d.room;
    return TRUE;
}

// Nothing to flush: the bytes are already in place, and CompressOnce works out their number from
// free_in_buffer.
void destination_term(j_compress_ptr) {}

constexpr size_t round_up(size_t value, size_t step) { return (value + step - 1) / step * step; }

constexpr unsigned kMcuRows = 16;
constexpr unsigned kChromaMcuRows = 8;

// The YCbCr input block: plane 0 rows of the width rounded up to 4, then the
// two chroma planes of half as many rows, half as long rounded up to 4.
struct YCbCrLayout {
    size_t luma_stride, chroma_stride, chroma_rows;
    size_t Size(size_t height) const { return luma_stride * height + 2 * chroma_stride * chroma_rows; }
};

// For 97 x 33 the luma stride is 100, the chroma stride is 50 rounded up to 52 and there are 17
// chroma rows, so Size is 100 * 33 + 2 * 52 * 17 = 5068.
YCbCrLayout ycbcr_layout(size_t width, size_t height) {
    const size_t luma = round_up(width, 4);
    return {luma, round_up(luma / 2, 4), round_up(height, 2) / 2};
}

// The library reads whole 8 x 8 blocks, beyond a row of the input block
// whose width is not a multiple of 16: rows are staged at these strides.
size_t staged_chroma_stride(size_t width) { return round_up(width, 16) / 2; }

}  // namespace

// The table is held by pointer and must outlive the compressor.
JPGCompressor::JPGCompressor(const hv_jpeg_table* table) : table_(table), work_(kJpegWorkBufferSize, 0) {}

JPGCompressor::~JPGCompressor() = default;

void JPGCompressor::Init(bool adaptive, int maxQuality, int fixedQuality, int limit) {
    adaptive_ = adaptive;
    max_quality_ = maxQuality;
    fixed_quality_ = fixedQuality;
    limit_ = limit;
    current_quality_ = maxQuality;
    countdown_ = 10;
}

// Returns the picture's length, or 0 when the arguments are refused, the busy word is taken, the
// library fails or the picture does not fit at the lowest quality tried. After a 0 the contents of
// dst mean nothing, since a picture that is too large wraps over its own beginning.
int JPGCompressor::Compress(int outSpace, int inSpace, std::span<uint8_t> dst, std::span<const uint8_t> src, int width,
                            int height, uint32_t* busyWord) {
    if (outSpace != kJpegSpaceYCbCr) {
        HV_LOG(LOG_LEVEL_ERROR, "Output color space not supported (%d!=%d(YCbCr))", outSpace, kJpegSpaceYCbCr);
        return 0;
    }
    if (inSpace != kJpegSpaceRGB && inSpace != kJpegSpaceYCbCr && inSpace != kJpegSpaceSPRGB) {
        HV_LOG(LOG_LEVEL_ERROR, "Input color space not supported (%d!={%d(RGB),%d(YCbCr),%d(SPRGB)})", inSpace,
               kJpegSpaceRGB, kJpegSpaceYCbCr, kJpegSpaceSPRGB);
        return 0;
    }
    if (width <= 0 || height <= 0 || limit_ <= 0) {
        HV_LOG(LOG_LEVEL_ERROR, "JPEG picture of %d x %d with limit %d refused", width, height, limit_);
        return 0;
    }
    const size_t w = size_t(width), h = size_t(height);
    size_t needed = 0;
    if (inSpace == kJpegSpaceRGB) needed = w * h * 3;
    if (inSpace == kJpegSpaceYCbCr) needed = ycbcr_layout(w, h).Size(h);
    if (inSpace == kJpegSpaceSPRGB) {
        // The height must be whole bands of 16 rows, because the planes are passed to the library
        // in place and a partial band would read past the filled rows.
        if (w != kJpegPictureWidth || h % kMcuRows != 0 || h * w > kCellPlane0Size) {
            HV_LOG(LOG_LEVEL_ERROR, "JPEG cell planes of %d x %d refused", width, height);
            return 0;
        }
        // The planes sit at fixed offsets, so the whole block is needed even for a short picture.
        needed = kCellPlanesSize;
    }
    if (src.size() < needed) {
        HV_LOG(LOG_LEVEL_ERROR, "JPEG input of %zu bytes for %d x %d, %zu needed", src.size(), width, height, needed);
        return 0;
    }

    size_t result = 0;
    // fetch_or returns the old value: nonzero means another user holds the word, and this picture
    // is skipped without waiting.
    const bool busy = busyWord && std::atomic_ref<uint32_t>(*busyWord).fetch_or(1) != 0;
    if (!busy) {
        const size_t room = std::min(size_t(limit_), dst.size());
        for (;;) {
            const int quality = adaptive_ ? current_quality_ : fixed_quality_;
            result = CompressOnce(inSpace, dst.first(room), src, width, height, quality);
            // A library error gives 0, which also ends the loop here, so it is not retried at
            // lower quality.
            if (result <= room) break;
            if (!adaptive_ || quality <= kJpegQualityFloor) {
                HV_LOG(LOG_LEVEL_WARN, "JPEG picture of %zu bytes at quality %d does not fit in %zu", result, quality,
                       room);
                result = 0;
                break;
            }
            // Quality falls by 2 for each try, 85, 83, 81 and so on, and stops at the floor, which
            // bounds the loop. The lowered value stays for later pictures.
            current_quality_ = std::max(current_quality_ - 2, kJpegQualityFloor);
        }
        // Cleared inside the branch that took the word, so a skipped call does not release another
        // user's hold.
        if (busyWord) std::atomic_ref<uint32_t>(*busyWord).store(0);
    }
    AdaptQuality(result);
    return int(result);
}

// Lowers nothing itself: it decides when quality may rise again. A picture above 80 percent of the
// limit restarts the countdown, one from 70 to 80 leaves it alone, and one below 70 takes a step;
// once it reaches 0, quality may rise.
void JPGCompressor::AdaptQuality(size_t result) {
    // Widened before multiplying by 100. With a limit of 202752, a result of 150000 gives 73.
    // Compress has already refused a limit of 0 or less, so the division is defined.
    const long long fill = (long long)result * 100 / limit_;
    if (fill > 80) {
        countdown_ = 10;
        return;
    }
    if (fill < 70 && countdown_ > 0) --countdown_;
    if (countdown_ == 0 && current_quality_ < 100) {
        // Each raise closes about two thirds of the gap to 100, capped by the maximum: 40 becomes
        // 80, and 70 would become 90 but stops at 85 if that is the maximum. At 99 the division
        // would give 299 / 3 = 99 again, hence the single steps at the top.
        const int raised = (current_quality_ == 98 || current_quality_ == 99)
                               ? current_quality_ + 1
                               : std::min(max_quality_, (current_quality_ + 200) / 3);
        // Keeps the cap from lowering a quality that is already above max_quality_.
        current_quality_ = std::max(current_quality_, raised);
    }
}

// Only trivially destructible objects live here: a library error jumps back
// to the setjmp below.
size_t JPGCompressor::CompressOnce(int inSpace, std::span<uint8_t> dst, std::span<const uint8_t> src, int width,
                                   int height, int quality) {
    // Zeroed so that the destroy call after an early error finds no memory manager to release.
    jpeg_compress_struct info{};
    ErrorTrap trap{};
    MemoryDestination destination{};
    destination.base = dst.data();
    destination.room = dst.size();
    destination.manager.init_destination = destination_init;
    destination.manager.empty_output_buffer = destination_empty;
    destination.manager.term_destination = destination_term;

    info.err = table_->jpeg_std_error(&trap.manager);
    // Set after jpeg_std_error, which fills in the default handlers, among them one that ends the
    // process.
    trap.manager.error_exit = on_library_error;
    trap.manager.output_message = on_library_message;
    // Armed before jpeg_CreateCompress, which can itself report an error. Returning here by
    // longjmp releases the library's memory and reports 0.
    if (setjmp(trap.jump)) {
        table_->jpeg_destroy_compress(&info);
        return 0;
    }
    // Sized by the library we were built against, not by a fixed 32-bit size.
    table_->jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof(info));
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = inSpace == kJpegSpaceRGB ? JCS_RGB : JCS_YCbCr;
    // Takes in_color_space into account, so that field is set before; the settings below come
    // after because this call would overwrite them.
    table_->jpeg_set_defaults(&info);
    table_->jpeg_set_colorspace(&info, JCS_YCbCr);
    // FALSE leaves quantizer steps above 255 allowed, which matters at very low quality.
    table_->jpeg_set_quality(&info, quality, FALSE);
    info.dest = &destination.manager;
    const bool raw = inSpace != kJpegSpaceRGB;
    if (raw) {
        info.raw_data_in = TRUE;
        info.write_JFIF_header = TRUE;
        // Luma is sampled 2 x 2 against 1 x 1 for chroma, matching the half-size chroma planes of
        // both raw inputs. With raw data the library does no downsampling, so these factors must
        // describe the input as it is.
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 2;
        for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    // TRUE writes the tables into every picture, so each can be decoded alone.
    table_->jpeg_start_compress(&info, TRUE);

    const size_t w = size_t(width), h = size_t(height);
    if (inSpace == kJpegSpaceRGB) {
        for (size_t row = 0; row < h; ++row) {
            // The library's row type is not const, but compression just reads the row.
            JSAMPROW line = const_cast<JSAMPROW>(src.data() + row * w * 3);
            table_->jpeg_write_scanlines(&info, &line, 1);
        }
    } else {
        JSAMPROW luma[kMcuRows], chroma1[kChromaMcuRows], chroma2[kChromaMcuRows];
        JSAMPARRAY planes[3] = {luma, chroma1, chroma2};
        for (size_t first = 0; first < h; first += kMcuRows) {
            if (inSpace == kJpegSpaceSPRGB) {
                uint8_t* block = const_cast<uint8_t*>(src.data());
                // The row pointers lead straight into src; the checks in Compress ensure that
                // whole bands are there.
                for (unsigned r = 0; r < kMcuRows; ++r) luma[r] = block + (first + r) * kJpegPictureWidth;
                for (unsigned r = 0; r < kChromaMcuRows; ++r) {
                    chroma1[r] = block + kCellPlane1Offset + (first / 2 + r) * (kJpegPictureWidth / 2);
                    chroma2[r] = block + kCellPlane2Offset + (first / 2 + r) * (kJpegPictureWidth / 2);
                }
            } else {
                StageYCbCrRows(src, w, h, first, luma, chroma1, chroma2);
            }
            // Takes 16 luma rows and 8 of each chroma plane per call, so a last band that is
            // shorter must be padded to full height.
            table_->jpeg_write_raw_data(&info, planes, kMcuRows);
        }
    }
    table_->jpeg_finish_compress(&info);
    // Read after jpeg_finish_compress, which still writes the end of the picture. A value above
    // dst.size() tells Compress that the output wrapped.
    const size_t produced = destination.total + (destination.room - destination.manager.free_in_buffer);
    table_->jpeg_destroy_compress(&info);
    return produced;
}

// Copies one band into work_ and points the row arrays at it. For width 97 the input strides 100
// and 52 become 112 and 56, which gives the library the whole blocks it reads. The pointers hold
// until the next call, which reuses the buffer.
void JPGCompressor::StageYCbCrRows(std::span<const uint8_t> src, size_t width, size_t height, size_t first,
                                   uint8_t** luma, uint8_t** chroma1, uint8_t** chroma2) {
    const YCbCrLayout in = ycbcr_layout(width, height);
    const size_t chroma_stride = staged_chroma_stride(width), luma_stride = 2 * chroma_stride;
    const size_t staged = kMcuRows * luma_stride + 2 * kChromaMcuRows * chroma_stride;
    if (work_.size() < staged) work_.resize(staged);
    // Clears the previous band, whose samples would otherwise remain in the padding to the right
    // and below the picture.
    std::fill(work_.begin(), work_.begin() + staged, 0);
    // Rows past the picture stay zero.
    auto stage = [&](uint8_t* to, size_t row, size_t rows, size_t from_offset, size_t from_stride) {
        if (row < rows) std::memcpy(to, src.data() + from_offset + row * from_stride, from_stride);
    };
    uint8_t* at = work_.data();
    for (unsigned r = 0; r < kMcuRows; ++r, at += luma_stride) {
        luma[r] = at;
        stage(at, first + r, height, 0, in.luma_stride);
    }
    // The chroma planes follow the luma rows without a gap: for 97 x 33 they start at 3300 and
    // 3300 + 52 * 17 = 4184.
    const size_t chroma1_offset = in.luma_stride * height,
                 chroma2_offset = chroma1_offset + in.chroma_stride * in.chroma_rows;
    for (unsigned r = 0; r < kChromaMcuRows; ++r, at += chroma_stride) {
        chroma1[r] = at;
        stage(at, first / 2 + r, in.chroma_rows, chroma1_offset, in.chroma_stride);
    }
    for (unsigned r = 0; r < kChromaMcuRows; ++r, at += chroma_stride) {
        chroma2[r] = at;
        stage(at, first / 2 + r, in.chroma_rows, chroma2_offset, in.chroma_stride);
    }
}
