// The scaler's paths and results, its pixel-exact cases and the rows the
// 16-bit expansion writes. The random comparison with a model of the
// scaler is in hvscale_model_test.cpp.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "hvscale.h"

namespace {

struct PathRow {
    const char* what;
    int source_code, destination_code, bits, algorithm, sx, sy;
    int destination_row_length, source_row_length;  // for an 8 x 4 rectangle
    long byte_length;
    int result;
};

// Every path and every error; the rectangle is 8 x 4 pixels.
constexpr PathRow kPaths[] = {
    {"BGRX to RGB by DECIM", 5, 2, 32, 0, 2, 2, 0, 0, 0, kScaledDecim},
    {"BGRX to RGB by SMOOTH", 5, 2, 32, 1, 2, 2, 0, 0, 0, kScaledSmooth},
    {"RGB at 24 bits, factors 1, equal rows: straight copy", 3, 2, 24, 0, 1, 1, 24, 24, 0, kScaledStraightCopy},
    {"straight copy whatever the algorithm", 2, 2, 24, 5, 1, 1, 0, 0, 0, kScaledStraightCopy},
    {"rows of different length are scaled", 2, 2, 24, 0, 1, 1, 30, 24, 0, kScaledDecim},
    {"four-byte pixels are scaled", 3, 2, 32, 1, 1, 1, 0, 0, 0, kScaledSmooth},
    {"BGR to RGB exchanges, so is scaled", 4, 2, 24, 0, 1, 1, 0, 0, 0, kScaledDecim},
    {"BGR to BGR copies", 4, 4, 24, 0, 1, 1, 0, 0, 0, kScaledStraightCopy},
    {"BGR to BGR by SMOOTH", 4, 4, 24, 1, 2, 2, 0, 0, 0, kScaledSmooth},
    {"BGR16 to RGB", 6, 2, 16, 0, 2, 2, 0, 0, 0, kScaled16Expansion},
    {"RGB16 to RGB by SMOOTH", 7, 2, 16, 1, 2, 1, 0, 0, 0, kScaled16ExpansionSmooth},
    {"16-bit expansion takes any other algorithm as DECIM", 7, 2, 16, 4, 1, 1, 0, 0, 0, kScaled16Expansion},
    {"BGR16 packed copy", 6, 6, 16, 0, 1, 1, 0, 0, 0, kScaled16BlockCopy},
    {"BGR16 copy of rows given packed", 6, 6, 16, 0, 1, 1, 0, 16, 0, kScaled16BlockCopy},
    {"BGR16 copy row by row", 6, 6, 16, 0, 1, 1, 0, 20, 0, kScaled16RowCopy},
    {"BGR16 to BGR16 scaled is the expansion", 6, 6, 16, 1, 2, 2, 0, 0, 0, kScaled16ExpansionSmooth},
    {"RGB16 packed copy", 7, 7, 16, 0, 1, 1, 0, 0, 0, kScaled16BlockCopy},
    {"YCbCr copy", 1, 1, 12, 0, 1, 1, 0, 0, 48, kScaledPlanarCopy},
    {"YCbCr decimation", 1, 1, 12, 0, 2, 2, 0, 0, 0, kScaledPlanarDecimation},
    {"YCbCr to RGB", 1, 2, 12, 0, 1, 1, 0, 0, 48, kScaleErrorPair},
    {"RGB to YCbCr", 2, 1, 24, 0, 1, 1, 0, 0, 0, kScaleErrorPair},
    {"RGB to BGR", 2, 4, 24, 0, 1, 1, 0, 0, 0, kScaleErrorPair},
    {"BGRX to BGRX", 5, 5, 32, 0, 1, 1, 0, 0, 0, kScaleErrorPair},
    {"SPRGB", 8, 2, 24, 0, 1, 1, 0, 0, 0, kScaleErrorPair},
    {"RGB16 at 32 bits", 7, 7, 32, 0, 1, 1, 0, 0, 0, kScaleErrorBits7},
    {"BGR16 at 8 bits", 6, 6, 8, 0, 1, 1, 0, 0, 0, kScaleErrorBits6},
    {"BGR16 to RGB at 24 bits", 6, 2, 24, 0, 1, 1, 0, 0, 0, kScaleErrorBits16To2},
    {"RGB at 16 bits", 2, 2, 16, 0, 1, 1, 0, 0, 0, kScaleErrorBitsTo2},
    {"YCbCr at 24 bits", 1, 1, 24, 0, 1, 1, 0, 0, 48, kScaleErrorBitsYCbCr},
    {"BGR to BGR at 32 bits", 4, 4, 32, 0, 1, 1, 0, 0, 0, kScaleErrorBitsBgr},
    {"factor 0", 5, 2, 32, 0, 0, 2, 0, 0, 0, kScaleErrorGeometry},
    {"factor -1", 5, 2, 32, 0, 2, -1, 0, 0, 0, kScaleErrorGeometry},
    {"16-bit factor 0", 6, 2, 16, 0, 2, 0, 0, 0, 0, kScaleErrorGeometry},
    {"YCbCr factor 0", 1, 1, 12, 0, 0, 1, 0, 0, 0, kScaleErrorGeometry},
    {"YCbCr negative byte length", 1, 1, 12, 0, 1, 1, 0, 0, -1, kScaleErrorGeometry},
    {"algorithm 2", 5, 2, 32, 2, 2, 2, 0, 0, 0, kScaleErrorAlgorithm},
    {"algorithm -1", 4, 4, 24, -1, 2, 2, 0, 0, 0, kScaleErrorAlgorithm},
    {"algorithm 6 where no copy applies", 3, 2, 24, 6, 1, 1, 30, 24, 0, kScaleErrorAlgorithm},
};

void PrintTo(const PathRow& row, std::ostream* out) { *out << row.what; }

class ScalerPaths : public testing::TestWithParam<PathRow> {};

TEST_P(ScalerPaths, GivesItsResultAndWritesNothingOnError) {
    const PathRow& row = GetParam();
    std::vector<uint8_t> source(256);
    std::iota(source.begin(), source.end(), uint8_t(1));
    std::vector<uint8_t> destination(512, 0xA5);
    const int result =
        hvscale_scale(destination.data(), row.destination_row_length, source.data(), row.source_row_length, 8, 4,
                      row.sx, row.sy, row.byte_length, row.algorithm, row.bits, row.source_code, row.destination_code);
    EXPECT_EQ(result, row.result);
    if (result < 0) {
        EXPECT_EQ(destination, std::vector<uint8_t>(512, 0xA5)) << "an error wrote";
    } else {
        EXPECT_NE(destination, std::vector<uint8_t>(512, 0xA5)) << "a path wrote nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ScalerPaths, testing::ValuesIn(kPaths), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c) name += std::isalnum(uint8_t(*c)) ? *c : '_';
    return name;
});

TEST(ScalerPaths, NegativeSizesAreRefusedBeforeAnythingIsWritten) {
    std::vector<uint8_t> source(64, 7), destination(64, 0xA5);
    for (auto [width, height] : {std::pair{-1, 4}, std::pair{4, -1}}) {
        EXPECT_EQ(hvscale_scale(destination.data() + 32, 0, source.data(), 0, width, height, 1, 1, 0, 0, 24, 3, 2),
                  kScaleErrorGeometry);
    }
    EXPECT_EQ(hvscale_scale(destination.data(), 0, source.data(), 0, 0, 4, 2, 2, 0, 0, 12, 1, 1), kScaleErrorGeometry)
        << "an empty planar source has nothing for the padded planes";
    EXPECT_EQ(destination, std::vector<uint8_t>(64, 0xA5));
}

// Four BGRX pixels, one row, halved across; the RGB pixels are followed by canaries.
struct PixelCase {
    const char* what;
    int algorithm, result;
    std::vector<uint8_t> rgb;
};

TEST(ScalerPixels, FourBgrxPixelsHalvedAcross) {
    const std::vector<uint8_t> bgrx = {10, 20, 30, 99, 41, 51, 61, 99, 70, 80, 90, 99, 101, 111, 121, 99};
    const PixelCase cases[] = {
        {"DECIM takes pixels 0 and 2, exchanged", kScaleDecim, kScaledDecim, {30, 20, 10, 90, 80, 70}},
        {"SMOOTH takes the floor of each channel's mean", kScaleSmooth, kScaledSmooth, {45, 35, 25, 105, 95, 85}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> destination(6 + 4, 0xEE);
        EXPECT_EQ(hvscale_scale(destination.data(), 0, bgrx.data(), 0, 4, 1, 2, 1, 0, c.algorithm, 32, 5, 2), c.result);
        std::vector<uint8_t> expected = c.rgb;
        expected.insert(expected.end(), 4, 0xEE);
        EXPECT_EQ(destination, expected);
    }
}

TEST(ScalerPixels, SixteenBitFieldsExpandInTheirCodesOrder) {
    // red 1, green 2, blue 3 | red 3, green 6, blue 5 (named for BGR16)
    const std::vector<uint16_t> words = {1 << 11 | 2 << 5 | 3, 3 << 11 | 6 << 5 | 5};
    const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
    struct Case {
        int code, algorithm, sx;
        std::vector<uint8_t> out;
    } cases[] = {
        {6, kScaleDecim, 1, {8, 8, 24, 24, 24, 40}},
        {7, kScaleDecim, 1, {24, 8, 8, 40, 24, 24}},
        {6, kScaleSmooth, 2, {16, 16, 32}},  // field means 2, 4, 4
        {6, kScaleDecim, 2, {8, 8, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " algorithm " << c.algorithm << " sx " << c.sx);
        std::vector<uint8_t> destination(c.out.size() + 3, 0xEE);
        EXPECT_GT(hvscale_scale(destination.data(), 0, bytes, 0, 2, 1, c.sx, 1, 0, c.algorithm, 16, c.code, 2), 0);
        std::vector<uint8_t> expected = c.out;
        expected.insert(expected.end(), 3, 0xEE);
        EXPECT_EQ(destination, expected);
    }
}

// The expansion writes ceil(height / sy) rows, packed, whatever the
// destination row length: 5 rows at sy 2 give 3 rows, one more than the
// other paths' height / sy.
TEST(ScalerPixels, SixteenBitExpansionWritesCeilRowsAndNotOneMore) {
    std::vector<uint16_t> words(4 * 5);
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t((i + 1) << 11);  // red = i + 1
    std::vector<uint8_t> destination(3 * 2 * 3 + 8, 0xEE);
    ASSERT_EQ(hvscale_scale(destination.data(), 100, reinterpret_cast<const uint8_t*>(words.data()), 0, 4, 5, 2, 2, 0,
                            kScaleDecim, 16, 6, 2),
              kScaled16Expansion);
    const uint8_t reds[] = {1, 3, 9, 11, 17, 19};  // words 0, 2 of rows 0, 2, 4
    for (size_t pixel = 0; pixel < 6; ++pixel) EXPECT_EQ(destination[pixel * 3], reds[pixel] * 8) << pixel;
    for (size_t i = 18; i < destination.size(); ++i) EXPECT_EQ(destination[i], 0xEE) << "canary " << i;
}

// 4 x 2 halved both ways: one visible luma pixel per row, padded to rows of
// 4 bytes and to 2 rows; the padding past the source row repeats its last byte.
TEST(ScalerPixels, PlanarDecimationPadsFromTheSourcesOwnBytes) {
    std::vector<uint8_t> source = {
        11, 12, 13, 14, 21, 22, 23, 24,  // luma, rows of 4
        31, 32, 33, 34,                  // Cb, one row of 4 (half of 4, rounded up to 4)
        41, 42, 43, 44,                  // Cr
    };
    std::vector<uint8_t> destination(8 + 4 + 4 + 4, 0xEE);
    ASSERT_EQ(hvscale_scale(destination.data(), 0, source.data(), 0, 4, 2, 2, 2, 0, 0, 12, 1, 1),
              kScaledPlanarDecimation);
    const std::vector<uint8_t> expected = {11, 13, 14, 14, 21, 23, 24,   24,   31,   33,
                                           34, 34, 41, 43, 44, 44, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(destination, expected);
}

}  // namespace
