// BGRX to RGB at factors 2, 2 by DECIM and SMOOTH, each beside memcpy of the
// same source bytes and pixman's nearest-neighbour scale of the same image
// (to x8r8g8b8, its fast path, and to b8g8r8, the same conversion as ours):
// median milliseconds, source Mpixel/s and the ratios to the anchors.
//
//   hvscale_bench [--smoke] [--repeat N]
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_run.h"
#include "hvscale.h"

namespace {

// pixman's nearest scale by 2, 2 of `source` into a new image of `format`.
class PixmanNearest {
public:
    // Borrows `source` without copying it, so the vector must outlive this object and must not
    // reallocate. Destination rows are rounded up to a multiple of 4 bytes, which pixman requires
    // of a stride: a width of 1278 in a 24-bit format gives 639 * 3 = 1917, stored as 1920.
    PixmanNearest(std::vector<uint8_t>& source, int width, int height, pixman_format_code_t format)
        : destination_row_((width / 2 * PIXMAN_FORMAT_BPP(format) / 8 + 3) & ~3),
          pixels_(size_t(destination_row_) * size_t(height / 2)) {
        source_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, reinterpret_cast<uint32_t*>(source.data()),
                                           width * 4);
        destination_ = pixman_image_create_bits(format, width / 2, height / 2,
                                                reinterpret_cast<uint32_t*>(pixels_.data()), destination_row_);
        // The transform maps destination coordinates to source coordinates, so a scale of 2 halves
        // the picture.
        pixman_transform_t transform;
        pixman_transform_init_scale(&transform, pixman_double_to_fixed(2), pixman_double_to_fixed(2));
        pixman_image_set_transform(source_, &transform);
        pixman_image_set_filter(source_, PIXMAN_FILTER_NEAREST, nullptr, 0);
        width_ = width / 2;
        height_ = height / 2;
    }
    // Drops the image handles only: pixman does not free pixel memory that the caller supplied,
    // and `pixels_` releases its own afterwards.
    ~PixmanNearest() {
        pixman_image_unref(source_);
        pixman_image_unref(destination_);
    }
    // A copy would release the same two images a second time.
    PixmanNearest(const PixmanNearest&) = delete;
    PixmanNearest& operator=(const PixmanNearest&) = delete;

    // The SRC operator overwrites the destination, so each round does the same work whatever the
    // last one left there.
    void Run() {
        pixman_image_composite32(PIXMAN_OP_SRC, source_, nullptr, destination_, 0, 0, 0, 0, 0, 0, width_, height_);
    }

private:
    // Must stay declared before `pixels_`, whose size is computed from it: members are initialised
    // in declaration order.
    int destination_row_;
    std::vector<uint8_t> pixels_;
    pixman_image_t* source_ = nullptr;
    pixman_image_t* destination_ = nullptr;
    int width_ = 0, height_ = 0;
};

// `image` is the size as text, such as "1280x720". Together with `method` it is the key for ms_of,
// and main parses the pixel count back out of it.
struct Row {
    std::string image, method;
    double ms;
};

// Times five methods on one picture and appends a row for each, also when the result is false.
// False means that some call of the scaler returned another path than the expected one.
bool run_image(int width, int height, unsigned repeat, std::vector<Row>& rows) {
    std::vector<uint8_t> source(size_t(width) * size_t(height) * 4);
    uint32_t state = 0x2545F491u;
    // A fixed seed gives the same noise on each run. The top byte is taken because the low bits of
    // such a generator repeat after short periods.
    for (auto& b : source) b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    std::vector<uint8_t> copy(source.size());
    // Three bytes a pixel without row padding: 1280 x 720 needs 640 * 3 * 360 = 691200 bytes.
    std::vector<uint8_t> rgb(size_t(width / 2) * 3 * size_t(height / 2));
    const std::string image = std::to_string(width) + "x" + std::to_string(height);

    bool ok = true;
    // Builds the function to be timed. The inner lambda copies `algorithm` and `expected`, since
    // these parameters are gone by the time median_ms calls it; the buffers and `ok` are locals of
    // run_image and may be held by reference.
    auto scale = [&](int algorithm, int expected) {
        return [&, algorithm, expected] {
            const int result = hvscale_scale(rgb.data(), 0, source.data(), 0, width, height, 2, 2, 0, algorithm, 32,
                                             kColourBgrx, kColourRgb);
            // One wrong result in any round, the warm-up included, keeps `ok` false.
            ok = ok && result == expected;
        };
    };
    PixmanNearest pixman_fast(source, width, height, PIXMAN_x8r8g8b8);
    PixmanNearest pixman_rgb(source, width, height, PIXMAN_b8g8r8);
    rows.push_back(
        {image, "memcpy", median_ms(repeat, [&] { std::memcpy(copy.data(), source.data(), source.size()); })});
    rows.push_back({image, "pixman x8r8g8b8", median_ms(repeat, [&] { pixman_fast.Run(); })});
    rows.push_back({image, "pixman b8g8r8", median_ms(repeat, [&] { pixman_rgb.Run(); })});
    rows.push_back({image, "DECIM", median_ms(repeat, scale(kScaleDecim, kScaledDecim))});
    rows.push_back({image, "SMOOTH", median_ms(repeat, scale(kScaleSmooth, kScaledSmooth))});
    return ok;
}

// Returns 0 for an unknown pair, which the callers would then divide by, so main asks only for
// method names that run_image has pushed.
double ms_of(const std::vector<Row>& rows, const std::string& image, const std::string& method) {
    for (const auto& r : rows) {
        if (r.image == image && r.method == method) return r.ms;
    }
    return 0;
}

}  // namespace

// Exits with 2 on bad options and 1 when the scaler took another path; missed speed goals still
// exit with 0.
int main(int argc, char** argv) {
    const unsigned repeat = bench_repeat_option(argc, argv);
    if (repeat == 0) return 2;

    std::vector<Row> rows;
    bool ok = true;
    const int sizes[][2] = {{1280, 720}, {1920, 1080}};
    // run_image stands to the left of `&&` so that the second size is measured even after the
    // first has failed.
    for (const auto& size : sizes) ok = run_image(size[0], size[1], repeat, rows) && ok;
    if (!ok) {
        std::fprintf(stderr, "hvscale_bench: the scaler did not take the DECIM or SMOOTH path\n");
        return 1;
    }

    std::printf("%-10s %-16s %9s %10s %9s %9s %9s\n", "image", "method", "ms", "Mpixel/s", "x memcpy", "x pxm fast",
                "x pxm rgb");
    for (const auto& r : rows) {
        const auto wide = r.image.find('x');
        const double pixels = std::stod(r.image.substr(0, wide)) * std::stod(r.image.substr(wide + 1));
        // Pixels per millisecond divided by 1000 are Mpixel/s: 921600 source pixels in 0.5 ms make
        // 1843.2.
        std::printf("%-10s %-16s %9.3f %10.1f %9.2f %10.2f %9.2f\n", r.image.c_str(), r.method.c_str(), r.ms,
                    pixels / r.ms / 1000.0, r.ms / ms_of(rows, r.image, "memcpy"),
                    r.ms / ms_of(rows, r.image, "pixman x8r8g8b8"), r.ms / ms_of(rows, r.image, "pixman b8g8r8"));
    }
    // Goals, reported and never failed on: timings vary with the machine's load.
    for (const auto& size : sizes) {
        const std::string image = std::to_string(size[0]) + "x" + std::to_string(size[1]);
        const double memcpy_ms = ms_of(rows, image, "memcpy");
        const double decim = ms_of(rows, image, "DECIM"), smooth = ms_of(rows, image, "SMOOTH");
        std::printf("%s: DECIM %.2fx memcpy (goal 1.5) %.2fx pixman nearest (goal 2); SMOOTH %.2fx memcpy (goal 2.5)\n",
                    image.c_str(), decim / memcpy_ms, decim / ms_of(rows, image, "pixman x8r8g8b8"),
                    smooth / memcpy_ms);
    }
    return 0;
}
