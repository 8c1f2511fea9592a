/*
 * Checks how JPGCompressor picks its quality, keeps to its output limit and refuses input, first
 * against a scripted library and then against the real one. In the scripted tests size_for_quality
 * decides how many bytes a pass claims to produce, and qualities records the quality of each pass,
 * so a test can compare the exact sequence of retries. Adaptation state lives in the compressor
 * and carries over from one Compress call to the next until Init is called, which makes the order
 * of calls part of those tests. The round trips compress generated pictures, decode them with
 * libjpeg and compare the pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <vector>

#include <jpeglib.h>

#include "jpeg/jpg_compressor.h"
#include "picture_quality.h"
#include "scripted_jpeg_table.h"

namespace {

constexpr int kLimit = 202752;
constexpr uint8_t kCanary = 0x5C;

// A compressor over the scripted entry, writing into a buffer with a canary
// region past the limit.
class ScriptedCompressor : public ::testing::Test {
protected:
    // The members are built in the order they are declared, so script_, table_ and compressor_
    // must stay in that order: each is constructed from the one before it.
    ScriptedCompressor() : table_(script_), compressor_(table_.Entry()), out_(kLimit + 4096, kCanary) {}

    // Passes the whole of out_, which is 4096 bytes larger than kLimit. A result of kLimit + 1
    // would fit that buffer, so a retry seen through this helper comes from the limit given to
    // Init and not from the size of dst.
    int Compress(int width = 16, int height = 32) {
        return compressor_.Compress(kJpegSpaceYCbCr, kJpegSpaceSPRGB, out_, planes_, width, height, nullptr);
    }
    bool CanaryIntact() const {
        for (size_t i = kLimit; i < out_.size(); ++i)
            if (out_[i] != kCanary) return false;
        return true;
    }
    // Ends exactly at the limit, so the canary bytes begin right behind the room the compressor is
    // told about.
    std::span<uint8_t> Out() { return std::span(out_).first(kLimit); }

    JpegScript script_;
    ScriptedJpegTable table_;
    JPGCompressor compressor_;
    std::vector<uint8_t> out_;
    // Cell plane input is refused unless the whole block is present, so even a 16 x 32 picture
    // gets kCellPlanesSize bytes.
    std::vector<uint8_t> planes_ = std::vector<uint8_t>(kCellPlanesSize, 0);
};

// Lists the qualities of a run of retries, two apart, with to included only when the steps land on
// it.
std::vector<int> descending(int from, int to) {
    std::vector<int> q;
    for (int v = from; v >= to; v -= 2) q.push_back(v);
    return q;
}

TEST_F(ScriptedCompressor, TooLargePictureIsMadeAgainTwoStepsLowerUntilItFits) {
    compressor_.Init(true, 85, 85, kLimit);
    // 250000 is above the limit of 202752 and 150000 is below it, so the passes at 85, 83, 81, 79
    // and 77 are thrown away and the sixth, at 75, is kept.
    script_.size_for_quality = [](int q) { return q > 75 ? size_t(250000) : size_t(150000); };
    const int result = compressor_.Compress(kJpegSpaceYCbCr, kJpegSpaceSPRGB, Out(), planes_, 16, 32, nullptr);
    EXPECT_EQ(result, 150000);
    EXPECT_EQ(script_.qualities, descending(85, 75));
    EXPECT_EQ(compressor_.CurrentQuality(), 75);
    EXPECT_TRUE(CanaryIntact());
}

// The loop ends at the quality floor; the oversized result is refused and no
// byte lands past the limit.
TEST_F(ScriptedCompressor, PictureThatNeverFitsEndsAtTheFloor) {
    struct Case {
        int max_quality;
        std::vector<int> qualities;
    } const cases[] = {{85, descending(85, 1)}, {80, [] {
                                                     // Even qualities step over the floor: after 2 the
                                                     // next step would be 0, so the last pass is made at
                                                     // 1 instead. Starting from the odd 85, the steps
                                                     // reach 1 by themselves.
                                                     auto q = descending(80, 2);
                                                     q.push_back(1);
                                                     return q;
                                                 }()}};
    for (const Case& c : cases) {
        script_.qualities.clear();
        compressor_.Init(true, c.max_quality, c.max_quality, kLimit);
        script_.size_for_quality = [](int) { return size_t(3 * kLimit + 17); };
        EXPECT_EQ(compressor_.Compress(kJpegSpaceYCbCr, kJpegSpaceSPRGB, Out(), planes_, 16, 32, nullptr), 0);
        EXPECT_EQ(script_.qualities, c.qualities);
        EXPECT_TRUE(CanaryIntact());
    }
}

TEST_F(ScriptedCompressor, FixedQualityResultAboveTheLimitIsRefused) {
    compressor_.Init(false, 90, 70, kLimit);
    // The limit itself is still allowed: 202753 bytes give 0 and 202752 are returned. Either way
    // there is one pass, at the fixed quality 70 and not at the maximum 90, since nothing is
    // retried without adaptation.
    for (size_t size : {size_t(kLimit) + 1, size_t(kLimit)}) {
        script_.qualities.clear();
        script_.size_for_quality = [size](int) { return size; };
        const int result = compressor_.Compress(kJpegSpaceYCbCr, kJpegSpaceSPRGB, Out(), planes_, 16, 32, nullptr);
        EXPECT_EQ(result, size > size_t(kLimit) ? 0 : kLimit) << size;
        EXPECT_EQ(script_.qualities, std::vector<int>{70});
    }
    EXPECT_TRUE(CanaryIntact());
}

// Results below 70 % of the limit count down from 10; at 0 the quality rises
// towards the maximum. A result above 80 % starts the countdown again.
TEST_F(ScriptedCompressor, QualityRisesAfterTenSmallResults) {
    compressor_.Init(true, 85, 85, kLimit);
    // With the limit of 202752 these are 101376, 152064 and 172339 bytes: below 70 %, between the
    // two thresholds, and above 80 %.
    const size_t small = kLimit / 2, middle = size_t(kLimit) * 75 / 100, large = size_t(kLimit) * 85 / 100;
    // Down to 59 by one picture that fits only there.
    script_.size_for_quality = [&](int q) { return q > 59 ? size_t(kLimit) + 1 : small; };
    // Takes 14 passes, from 85 down to 59, but only the accepted result counts as small, which
    // leaves the countdown at 9 and not lower.
    ASSERT_EQ(Compress(), int(small));
    ASSERT_EQ(compressor_.CurrentQuality(), 59);  // countdown 9

    script_.size_for_quality = [&](int) { return small; };
    // Eight more small results bring the countdown from 9 to 1, one short of a raise.
    for (int call = 2; call <= 9; ++call) {
        Compress();
        EXPECT_EQ(compressor_.CurrentQuality(), 59) << "call " << call;
    }
    script_.size_for_quality = [&](int) { return middle; };  // between 70 and 80 %: no count
    Compress();
    EXPECT_EQ(compressor_.CurrentQuality(), 59);
    script_.size_for_quality = [&](int) { return small; };
    Compress();  // the tenth small result
    // The raise is one jump and not a climb in steps: (59 + 200) / 3 is 86, which the maximum cuts
    // to 85.
    EXPECT_EQ(compressor_.CurrentQuality(), 85);

    // A large result restarts the countdown: ten more small ones before the next raise.
    compressor_.Init(true, 99, 99, kLimit);
    script_.size_for_quality = [&](int q) { return q > 97 ? size_t(kLimit) + 1 : small; };
    Compress();  // 99 -> 97, countdown 9
    script_.size_for_quality = [&](int) { return large; };
    Compress();  // countdown 10
    script_.size_for_quality = [&](int) { return small; };
    // Without the restart by the large result, the countdown would have run out on the ninth of
    // these calls.
    for (int call = 1; call <= 9; ++call) Compress();
    EXPECT_EQ(compressor_.CurrentQuality(), 97);
    Compress();
    EXPECT_EQ(compressor_.CurrentQuality(), 99);  // min(99, (97 + 200) / 3)
    // A single further small result is enough here, so a raise does not begin a new run of ten.
    Compress();
    EXPECT_EQ(compressor_.CurrentQuality(), 100);  // 98 and 99 step by one
}

TEST_F(ScriptedCompressor, BusyWordRefusesAndIsReleasedAfterUse) {
    compressor_.Init(true, 85, 85, kLimit);
    uint32_t busy = 1;
    EXPECT_EQ(compressor_.Compress(kJpegSpaceYCbCr, kJpegSpaceSPRGB, Out(), planes_, 16, 32, &busy), 0);
    EXPECT_EQ(busy, 1u);  // not the refusing call's to clear
    EXPECT_TRUE(script_.qualities.empty());
    busy = 0;
    // No size_for_quality is set in this test, and the scripted table then reports 1000 bytes.
    EXPECT_EQ(compressor_.Compress(kJpegSpaceYCbCr, kJpegSpaceSPRGB, Out(), planes_, 16, 32, &busy), 1000);
    EXPECT_EQ(busy, 0u);
}

TEST_F(ScriptedCompressor, UnsupportedInputIsRefusedBeforeTheLibrary) {
    compressor_.Init(true, 85, 85, kLimit);
    struct Case {
        const char* what;
        int out_space, in_space, width, height;
        // The short sizes miss by one byte. RGB at 4 x 4 needs 48. YCbCr at 6 x 3 has luma rows
        // padded to 8 and chroma rows to 4, so it needs 8 * 3 + 2 * 4 * 2 = 40 and gets 39. For
        // cell planes, 24 rows are one and a half pairs of 16, and 32784 is one pair more than the
        // 32768 rows of 16 bytes that kCellPlane0Size holds.
        size_t src_size;
    } const cases[] = {
        {"output RGB", kJpegSpaceRGB, kJpegSpaceRGB, 4, 4, 48},
        {"input 3", kJpegSpaceYCbCr, 3, 4, 4, 48},
        {"input 0", kJpegSpaceYCbCr, 0, 4, 4, 48},
        {"RGB input too short", kJpegSpaceYCbCr, kJpegSpaceRGB, 4, 4, 47},
        {"YCbCr input too short", kJpegSpaceYCbCr, kJpegSpaceYCbCr, 6, 3, 8 * 3 + 2 * 4 * 2 - 1},
        {"empty picture", kJpegSpaceYCbCr, kJpegSpaceRGB, 0, 4, 48},
        {"cell planes not 16 wide", kJpegSpaceYCbCr, kJpegSpaceSPRGB, 8, 32, kCellPlanesSize},
        {"cell planes not whole pairs", kJpegSpaceYCbCr, kJpegSpaceSPRGB, 16, 24, kCellPlanesSize},
        {"cell planes beyond the row limit", kJpegSpaceYCbCr, kJpegSpaceSPRGB, 16, 32784, kCellPlanesSize},
        {"cell planes block too short", kJpegSpaceYCbCr, kJpegSpaceSPRGB, 16, 32, kCellPlanesSize - 1},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> src(c.src_size, 0);
        EXPECT_EQ(compressor_.Compress(c.out_space, c.in_space, Out(), src, c.width, c.height, nullptr), 0) << c.what;
    }
    // Checked once after the loop: a single case that got as far as a library pass would have left
    // its quality here.
    EXPECT_TRUE(script_.qualities.empty());
}

// A library error returns through the error manager: the call answers 0 and
// the next one works.
TEST(JpgCompressorErrors, LibraryErrorReturnsZeroAndTheProcessGoesOn) {
    JPGCompressor real;
    real.Init(true, 85, 85, kLimit);
    std::vector<uint8_t> out(kLimit);
    // Wider than the library's largest dimension.
    const std::vector<uint8_t> wide(70000 * 3, 128);
    uint32_t busy = 0;
    // wide holds the full 210000 bytes that 70000 x 1 RGB needs, so the refusal comes from the
    // library's own error and not from the check of the source size. The busy word has to be
    // released on this path too.
    EXPECT_EQ(real.Compress(kJpegSpaceYCbCr, kJpegSpaceRGB, out, wide, 70000, 1, &busy), 0);
    EXPECT_EQ(busy, 0u);
    const std::vector<uint8_t> small(8 * 8 * 3, 100);
    // Uses the same object again on purpose, to show that the failed call left nothing behind that
    // stops the next one.
    EXPECT_GT(real.Compress(kJpegSpaceYCbCr, kJpegSpaceRGB, out, small, 8, 8, nullptr), 0);

    JpegScript script;
    script.fail_on_start = true;
    ScriptedJpegTable table(script);
    JPGCompressor scripted(table.Entry());
    scripted.Init(true, 85, 85, kLimit);
    const std::vector<uint8_t> planes(kCellPlanesSize, 0);
    EXPECT_EQ(scripted.Compress(kJpegSpaceYCbCr, kJpegSpaceSPRGB, out, planes, 16, 32, nullptr), 0);
    EXPECT_EQ(script.qualities, std::vector<int>{85});  // no retry after an error
}

// Decodes a baseline JPEG to interleaved YCbCr or RGB.
std::vector<uint8_t> decode(std::span<const uint8_t> jpeg, J_COLOR_SPACE space, unsigned& width, unsigned& height) {
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_decompress, which can already report
    // errors through it.
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    // Must stand between jpeg_read_header, which fills in a default output space, and
    // jpeg_start_decompress, which acts on the choice.
    info.out_color_space = space;
    jpeg_start_decompress(&info);
    width = info.output_width;
    height = info.output_height;
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and gives the
    // position of the next row.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + size_t(info.output_scanline) * width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

// The value stays within 128 - 90 = 38 and 128 + 90 = 218, so the cast cannot wrap and no clamp is
// needed.
uint8_t smooth(unsigned x, unsigned y, unsigned channel) {
    return uint8_t(128 + 90 * std::sin(0.11 * x + 0.05 * channel * y) * std::cos(0.07 * y + channel));
}

// RGB rows and the YCbCr planes come back from the real library within 30 dB,
// including widths and heights that are not whole blocks.
TEST(JpgCompressorRoundTrip, RealPicturesDecodeWithinBound) {
    JPGCompressor c;
    c.Init(false, 90, 90, kLimit);
    std::vector<uint8_t> out(kLimit);
    // 64 x 48 consists of whole blocks, 37 x 21 ends inside a block in both directions, and 6 x 3
    // is smaller than one 8 x 8 block.
    for (auto [w, h] : {std::pair{64u, 48u}, std::pair{37u, 21u}, std::pair{6u, 3u}}) {
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x)
                for (unsigned k = 0; k < 3; ++k) rgb[(y * w + x) * 3 + k] = smooth(x, y, k);
        const int n = c.Compress(kJpegSpaceYCbCr, kJpegSpaceRGB, out, rgb, int(w), int(h), nullptr);
        ASSERT_GT(n, 0);
        unsigned dw, dh;
        const auto back = decode(std::span(out).first(size_t(n)), JCS_RGB, dw, dh);
        ASSERT_EQ(dw, w);
        ASSERT_EQ(dh, h);
        EXPECT_GE(psnr(rgb, back), 30.0) << "RGB " << w << " x " << h;

        // The same picture as YCbCr planes: luma at full size, chroma halved.
        const size_t luma = (w + 3) / 4 * 4, chroma = (luma / 2 + 3) / 4 * 4, chroma_rows = (h + 1) / 2;
        // For 37 x 21 the luma rows are padded to 40 bytes and the chroma rows to 20, with 11
        // chroma rows, so the block takes 40 * 21 + 2 * 20 * 11 = 1280 bytes: luma, then Cb, then
        // Cr.
        std::vector<uint8_t> planes(luma * h + 2 * chroma * chroma_rows, 0);
        std::vector<uint8_t> expected(size_t(w) * h * 3);
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                // Chroma is taken at the even corner of each 2 x 2 group, so its four pixels write
                // the same plane byte. expected repeats that value, which keeps the loss from
                // halving the chroma out of the comparison.
                const uint8_t cb = smooth(x / 2 * 2, y / 2 * 2, 1), cr = smooth(x / 2 * 2, y / 2 * 2, 2);
                planes[y * luma + x] = smooth(x, y, 0);
                planes[luma * h + (y / 2) * chroma + x / 2] = cb;
                planes[luma * h + chroma * chroma_rows + (y / 2) * chroma + x / 2] = cr;
                expected[(y * w + x) * 3 + 0] = smooth(x, y, 0);
                expected[(y * w + x) * 3 + 1] = cb;
                expected[(y * w + x) * 3 + 2] = cr;
            }
        const int m = c.Compress(kJpegSpaceYCbCr, kJpegSpaceYCbCr, out, planes, int(w), int(h), nullptr);
        ASSERT_GT(m, 0);
        // Decoding to YCbCr avoids a colour conversion, so the result can be compared directly
        // with the samples that went in.
        const auto ycc = decode(std::span(out).first(size_t(m)), JCS_YCbCr, dw, dh);
        ASSERT_EQ(dw, w);
        ASSERT_EQ(dh, h);
        EXPECT_GE(psnr(expected, ycc), 30.0) << "YCbCr " << w << " x " << h;
    }
}

}  // namespace
