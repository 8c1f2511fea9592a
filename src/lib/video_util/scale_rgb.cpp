// Three- and four-byte pixels into three-byte rows: the straight copy, DECIM
// and SMOOTH. Each output pixel is formed as one 24-bit value in output byte
// order, and four of them are stored as three 32-bit words; the loops are
// templates over the pixel size and the exchange so that the inner loops
// carry no per-pixel branches.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The pixel's first three bytes, first byte lowest; never reads past them
// for three-byte pixels.
template <int kBytes>
inline uint32_t load_pixel(const uint8_t* in) {
    if constexpr (kBytes == 4) {
        uint32_t word;
        std::memcpy(&word, in, 4);
        return word;
    } else {
        return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16;
    }
}

// Output byte order in the low 24 bits: the exchange swaps bytes 0 and 2.
template <bool kExchange>
inline uint32_t output_order(uint32_t pixel) {
    if constexpr (kExchange) return __builtin_bswap32(pixel) >> 8;
    return pixel & 0xFFFFFFu;
}

inline void store_word(uint8_t* out, uint32_t word) { std::memcpy(out, &word, 4); }

// Writes the three-byte pixels `x` to out_width - 1 of the row at `out`,
// pixel(x) giving each in output order.
template <typename Pixel>
inline void write_row(uint8_t* out, ptrdiff_t x, ptrdiff_t out_width, Pixel pixel) {
    out += x * 3;
    for (; x + 4 <= out_width; x += 4, out += 12) {
        const uint32_t c0 = pixel(x), c1 = pixel(x + 1), c2 = pixel(x + 2), c3 = pixel(x + 3);
        store_word(out, c0 | c1 << 24);
        store_word(out + 4, c1 >> 8 | c2 << 16);
        store_word(out + 8, c2 >> 16 | c3 << 8);
    }
    for (; x < out_width; ++x, out += 3) {
        const uint32_t c = pixel(x);
        out[0] = uint8_t(c);
        out[1] = uint8_t(c >> 8);
        out[2] = uint8_t(c >> 16);
    }
}

#if defined(__SSE2__)
// Factor 2 across four-byte pixels, four output pixels from eight source
// pixels at a time: the first of each pair (DECIM) or the floor of the
// pair's mean (SMOOTH). Returns the first pixel not written.
template <bool kSmooth, bool kExchange>
ptrdiff_t halve_four_byte_row(uint8_t* out, const uint8_t* in, ptrdiff_t out_width) {
    const __m128i low_bytes = _mm_set1_epi32(0xFF), middle_bytes = _mm_set1_epi32(0xFF00);
    const __m128i rgb = _mm_set1_epi32(0xFFFFFF), high_bits = _mm_set1_epi8(char(0xFE));
    const __m128i first_of_pair = _mm_set1_epi64x(0xFFFFFF), second_of_pair = _mm_set1_epi64x(0xFFFFFF000000);
    ptrdiff_t x = 0;
    // Each step stores 14 bytes of which it keeps 12: a fifth pixel must follow.
    for (; x + 5 <= out_width; x += 4, in += 32, out += 12) {
        const __m128 low = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
        const __m128 high = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)));
        __m128i v = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        if constexpr (kSmooth) {
            const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
            const __m128i half = _mm_srli_epi32(_mm_and_si128(_mm_xor_si128(v, odd), high_bits), 1);
            v = _mm_add_epi8(_mm_and_si128(v, odd), half);
        }
        if constexpr (kExchange) {
            v = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(v, middle_bytes), _mm_and_si128(_mm_srli_epi32(v, 16), low_bytes)),
                _mm_slli_epi32(_mm_and_si128(v, low_bytes), 16));
        } else {
            v = _mm_and_si128(v, rgb);
        }
        // Two pixels of 24 bits in each 64-bit lane, side by side.
        v = _mm_or_si128(_mm_and_si128(v, first_of_pair), _mm_and_si128(_mm_srli_epi64(v, 8), second_of_pair));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6), _mm_unpackhi_epi64(v, v));
    }
    return x;
}
#endif

// Where the vector loop serves the row, the pixels it wrote.
template <int kBytes, bool kSmooth, bool kExchange>
inline ptrdiff_t halve_vectorised(uint8_t* out, const uint8_t* in, ptrdiff_t out_width, int sx) {
#if defined(__SSE2__)
    if (kBytes == 4 && sx == 2) return halve_four_byte_row<kSmooth, kExchange>(out, in, out_width);
#else
    (void)out, (void)in, (void)out_width, (void)sx;
#endif
    return 0;
}

// Calls row(out, in) for each output row and its source row.
template <typename Row>
inline void for_each_row(const ScaleJob& job, Row row) {
    const ptrdiff_t out_rows = job.height / job.sy;
    for (ptrdiff_t y = 0; y < out_rows; ++y) {
        row(job.destination + y * job.destination_row_length, job.source + y * job.sy * job.source_row_length);
    }
}

template <int kBytes, bool kExchange>
void decim_rows(const ScaleJob& job) {
    const ptrdiff_t out_width = job.width / job.sx, step = ptrdiff_t(job.sx) * kBytes;
    for_each_row(job, [&](uint8_t* out, const uint8_t* in) {
        const ptrdiff_t done = halve_vectorised<kBytes, false, kExchange>(out, in, out_width, job.sx);
        write_row(out, done, out_width,
                  [&](ptrdiff_t x) { return output_order<kExchange>(load_pixel<kBytes>(in + x * step)); });
    });
}

template <int kBytes, bool kExchange>
void smooth_rows(const ScaleJob& job) {
    const ptrdiff_t out_width = job.width / job.sx, step = ptrdiff_t(job.sx) * kBytes;
    if (job.sx == 2) {
        // The floor of the mean of two bytes, four lanes at once without carries between them.
        for_each_row(job, [&](uint8_t* out, const uint8_t* in) {
            const ptrdiff_t done = halve_vectorised<kBytes, true, kExchange>(out, in, out_width, job.sx);
            write_row(out, done, out_width, [&](ptrdiff_t x) {
                const uint32_t a = load_pixel<kBytes>(in + x * step), b = load_pixel<kBytes>(in + x * step + kBytes);
                return output_order<kExchange>((a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1));
            });
        });
        return;
    }
    const ChannelDivider divide(job.sx);
    for_each_row(job, [&](uint8_t* out, const uint8_t* in) {
        write_row(out, 0, out_width, [&](ptrdiff_t x) {
            uint32_t c0 = 0, c1 = 0, c2 = 0;
            const uint8_t* block = in + x * step;
            for (int i = 0; i < job.sx; ++i, block += kBytes) {
                c0 += block[0];
                c1 += block[1];
                c2 += block[2];
            }
            return output_order<kExchange>(divide(c0) | divide(c1) << 8 | divide(c2) << 16);
        });
    });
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
