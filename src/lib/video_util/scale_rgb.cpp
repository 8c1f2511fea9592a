// Three- and four-byte pixels into three-byte rows: the straight copy, DECIM
// and SMOOTH. The loops are templates over the pixel size and the exchange
// so that the hot inner loops carry no per-pixel branches.
#include <cstring>

#include "scale_paths.h"

namespace {

// floor(n / d) for the channel sums n <= 255 * d as a multiply and a shift,
// exact while 255 * d * d < 2^32; larger factors divide.
class ChannelDivider {
public:
    explicit ChannelDivider(int d) : d_(uint32_t(d)), m_((uint64_t(1) << 32) / uint32_t(d) + 1), exact_(d < 4096) {}
    uint32_t operator()(uint32_t n) const { return exact_ ? uint32_t((n * m_) >> 32) : n / d_; }

private:
    uint32_t d_;
    uint64_t m_;
    bool exact_;
};

template <bool kExchange>
inline void put_pixel(uint8_t* out, uint32_t c0, uint32_t c1, uint32_t c2) {
    out[0] = uint8_t(kExchange ? c2 : c0);
    out[1] = uint8_t(c1);
    out[2] = uint8_t(kExchange ? c0 : c2);
}

template <int kBytes, bool kExchange>
void decim_rows(const ScaleJob& job) {
    const ptrdiff_t out_width = job.width / job.sx;
    const ptrdiff_t out_rows = job.height / job.sy;
    const ptrdiff_t step = ptrdiff_t(job.sx) * kBytes;
    if (out_width == 0) return;
    for (ptrdiff_t y = 0; y < out_rows; ++y) {
        const uint8_t* in = job.source + y * job.sy * job.source_row_length;
        uint8_t* out = job.destination + y * job.destination_row_length;
        // Four bytes stored, three kept: the next pixel overwrites the fourth.
        for (ptrdiff_t x = 0; x + 1 < out_width; ++x, in += step, out += 3) {
            uint32_t word;
            if constexpr (kBytes == 4) {
                std::memcpy(&word, in, 4);
            } else {
                word = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16;
            }
            if constexpr (kExchange) word = (word >> 16 & 0xFFu) | (word & 0xFF00u) | (word & 0xFFu) << 16;
            std::memcpy(out, &word, 4);
        }
        put_pixel<kExchange>(out, in[0], in[1], in[2]);  // the last one stays inside the row
    }
}

template <int kBytes, bool kExchange>
void smooth_rows(const ScaleJob& job) {
    const ptrdiff_t out_width = job.width / job.sx;
    const ptrdiff_t out_rows = job.height / job.sy;
    const ChannelDivider divide(job.sx);
    for (ptrdiff_t y = 0; y < out_rows; ++y) {
        const uint8_t* in = job.source + y * job.sy * job.source_row_length;
        uint8_t* out = job.destination + y * job.destination_row_length;
        for (ptrdiff_t x = 0; x < out_width; ++x, out += 3) {
            uint32_t c0 = 0, c1 = 0, c2 = 0;
            for (int i = 0; i < job.sx; ++i, in += kBytes) {
                c0 += in[0];
                c1 += in[1];
                c2 += in[2];
            }
            put_pixel<kExchange>(out, divide(c0), divide(c1), divide(c2));
        }
    }
}

template <template <int, bool> class Rows>
void dispatch(const ScaleJob& job, int bytes_per_pixel, bool exchange) {
    if (bytes_per_pixel == 4) {
        exchange ? Rows<4, true>::run(job) : Rows<4, false>::run(job);
    } else {
        exchange ? Rows<3, true>::run(job) : Rows<3, false>::run(job);
    }
}

template <int kBytes, bool kExchange>
struct DecimRows {
    static void run(const ScaleJob& job) { decim_rows<kBytes, kExchange>(job); }
};
template <int kBytes, bool kExchange>
struct SmoothRows {
    static void run(const ScaleJob& job) { smooth_rows<kBytes, kExchange>(job); }
};

}  // namespace

void scale_rgb_copy(const ScaleJob& job) {
    if (job.height > 0) std::memcpy(job.destination, job.source, size_t(job.height * job.source_row_length));
}

void scale_rgb_decim(const ScaleJob& job, int bytes_per_pixel, bool exchange) {
    dispatch<DecimRows>(job, bytes_per_pixel, exchange);
}

void scale_rgb_smooth(const ScaleJob& job, int bytes_per_pixel, bool exchange) {
    dispatch<SmoothRows>(job, bytes_per_pixel, exchange);
}
