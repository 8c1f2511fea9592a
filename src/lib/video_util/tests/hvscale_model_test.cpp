// The scaler against its model on random cases, each source in an
// allocation of exactly the bytes the case may read and each destination
// between canary bytes; this target is built with AddressSanitizer.
#include <gtest/gtest.h>

#include <random>

#include "hvscale.h"
#include "scale_model.h"

namespace {

constexpr size_t kCanary = 64;

class RandomCases {
public:
    explicit RandomCases(uint32_t seed) : rng_(seed) {}

    ScaleCase Next() {
        ScaleCase c{};
        static constexpr int kPairs[][2] = {{5, 2}, {4, 2}, {3, 2}, {2, 2}, {4, 4}, {6, 2}, {7, 2},
                                            {6, 6}, {7, 7}, {1, 1}, {1, 2}, {8, 2}, {2, 4}, {0, 9}};
        const auto& pair = kPairs[Pick(std::size(kPairs))];
        c.source_code = pair[0];
        c.destination_code = pair[1];
        c.bits = Pick(8) == 0 ? kBitsAny[Pick(std::size(kBitsAny))] : NaturalBits(c);
        c.algorithm = Pick(10) == 0 ? int(Pick(8)) - 1 : int(Pick(2));
        c.sx = Factor();
        c.sy = Factor();
        const bool wide = Pick(50) == 0;  // factors past the fast divider's range
        if (wide) c.sx = 4096 + int(Pick(40));
        c.width = wide ? c.sx * int(1 + Pick(3)) + int(Pick(5)) : int(Pick(41));
        c.height = int(Pick(13));
        if (Pick(40) == 0) c.width = -1 - int(Pick(3));
        if (Pick(40) == 0) c.height = -1 - int(Pick(3));
        c.source_row_length = RowLength(long(c.width) * std::max(c.bits / 8, 1));
        c.destination_row_length = c.sx > 0 ? RowLength(long(c.width / c.sx) * 3) : 0;
        c.byte_length = Pick(20) == 0 ? -1 : long(Pick(200));
        return c;
    }

private:
    static constexpr int kBitsAny[] = {8, 12, 16, 24, 32};
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    int NaturalBits(const ScaleCase& c) {
        if (c.source_code == 1) return 12;
        if (c.source_code >= 6) return 16;
        if (c.source_code == 4 && c.destination_code == 4) return 24;
        return Pick(2) ? 24 : 32;
    }
    int Factor() { return Pick(30) == 0 ? -int(Pick(2)) : 1 + int(Pick(5)); }
    int RowLength(long packed) {
        switch (Pick(4)) {
        case 0: return 0;
        case 1: return -1 - int(Pick(5));
        case 2: return int(packed);
        default: return int(std::max(packed, 0L) + 1 + long(Pick(9)));
        }
    }
    std::mt19937 rng_;
};

TEST(ScalerModel, RandomCasesWriteTheModelsBytesOnlyAndReadOnlyTheirSource) {
    RandomCases cases(0x38u);
    std::mt19937 bytes(7);
    for (int n = 0; n < 20000; ++n) {
        const ScaleCase c = cases.Next();
        SCOPED_TRACE(describe(c));
        // Exactly the readable bytes, on their own heap block: one byte more is an ASan report.
        const size_t readable = model_source_bytes(c);
        std::unique_ptr<uint8_t[]> source(new uint8_t[std::max<size_t>(readable, 1)]);
        std::vector<uint8_t> source_copy(readable);
        for (size_t i = 0; i < readable; ++i) source[i] = source_copy[i] = uint8_t(bytes());

        const ModelOutcome model = model_scale(c, source_copy);
        const size_t extent = model.writes.empty() ? 0 : model.writes.rbegin()->first + 1;
        std::vector<uint8_t> destination(kCanary + extent + kCanary);
        for (auto& b : destination) b = uint8_t(bytes());
        std::vector<uint8_t> expected = destination;
        for (const auto& [offset, value] : model.writes) expected[kCanary + offset] = value;

        const int result = hvscale_scale(destination.data() + kCanary, c.destination_row_length, source.get(),
                                         c.source_row_length, c.width, c.height, c.sx, c.sy, c.byte_length, c.algorithm,
                                         c.bits, c.source_code, c.destination_code);
        ASSERT_EQ(result, model.result);
        ASSERT_EQ(destination, expected) << (result < 0 ? "an error wrote" : "bytes differ from the model");
    }
}

}  // namespace
