#include "hvscale.h"

#include <cstring>

#include "scale_paths.h"
#include "util_log.h"

namespace {

enum class Route { kRgb, kRgb16Expansion, kRgb16, kPlanar };

struct Choice {
    int error = 0;
    Route route = Route::kRgb;
};

Choice choose_route(int source_code, int destination_code, int bits) {
    auto require = [](bool ok, int error, Route route) { return ok ? Choice{0, route} : Choice{error, route}; };
    const bool rgb_source = source_code >= kColourRgb && source_code <= kColourBgrx;
    const bool word_source = source_code == kColourBgr16 || source_code == kColourRgb16;
    if (source_code == kColourYCbCr && destination_code == kColourYCbCr) {
        return require(bits == 12, kScaleErrorBitsYCbCr, Route::kPlanar);
    }
    if (destination_code == kColourRgb && rgb_source) {
        return require(bits == 24 || bits == 32, kScaleErrorBitsTo2, Route::kRgb);
    }
    if (destination_code == kColourRgb && word_source) {
        return require(bits == 16, kScaleErrorBits16To2, Route::kRgb16Expansion);
    }
    if (source_code == kColourBgr && destination_code == kColourBgr) {
        return require(bits == 24, kScaleErrorBitsBgr, Route::kRgb);
    }
    if (source_code == kColourBgr16 && destination_code == kColourBgr16) {
        return require(bits == 16, kScaleErrorBits6, Route::kRgb16);
    }
    if (source_code == kColourRgb16 && destination_code == kColourRgb16) {
        return require(bits == 16, kScaleErrorBits7, Route::kRgb16);
    }
    return {kScaleErrorPair, Route::kRgb};
}

int scale_rgb(const ScaleJob& job, int bits, int algorithm, int source_code, int destination_code) {
    const int bytes_per_pixel = bits / 8;
    const bool exchange = destination_code == kColourRgb && (source_code == kColourBgr || source_code == kColourBgrx);
    if (job.sx == 1 && job.sy == 1 && job.source_row_length == job.destination_row_length && bytes_per_pixel == 3 &&
        !exchange) {
        scale_rgb_copy(job);
        return kScaledStraightCopy;
    }
    switch (algorithm) {
    case kScaleDecim: scale_rgb_decim(job, bytes_per_pixel, exchange); return kScaledDecim;
    case kScaleSmooth: scale_rgb_smooth(job, bytes_per_pixel, exchange); return kScaledSmooth;
    default: UTIL_LOG_ERR("no such scaling algorithm (%d)", algorithm); return kScaleErrorAlgorithm;
    }
}

int scale_rgb16_expansion(const ScaleJob& job, int algorithm, int source_code) {
    const bool smooth = algorithm == kScaleSmooth;
    scale_rgb16_expand(job, smooth, source_code == kColourRgb16);
    return smooth ? kScaled16ExpansionSmooth : kScaled16Expansion;
}

}  // namespace

int hvscale_scale(uint8_t* destination, int destination_row_length, const uint8_t* source, int source_row_length,
                  int width, int height, int sx, int sy, long byte_length, int algorithm, int source_bits_per_pixel,
                  int source_code, int destination_code) {
    const Choice choice = choose_route(source_code, destination_code, source_bits_per_pixel);
    if (choice.error != 0) return choice.error;
    // A factor below 1 would divide by zero; a negative size would address
    // memory before the buffers.
    if (sx < 1 || sy < 1 || width < 0 || height < 0) return kScaleErrorGeometry;
    const bool unit = sx == 1 && sy == 1;

    ScaleJob job{destination, destination_row_length, source, source_row_length, width, height, sx, sy};
    if (job.destination_row_length <= 0) job.destination_row_length = job.width / sx * 3;
    if (job.source_row_length <= 0) job.source_row_length = job.width * (source_bits_per_pixel / 8);

    switch (choice.route) {
    case Route::kRgb: return scale_rgb(job, source_bits_per_pixel, algorithm, source_code, destination_code);
    case Route::kRgb16Expansion: return scale_rgb16_expansion(job, algorithm, source_code);
    case Route::kRgb16:
        if (!unit) return scale_rgb16_expansion(job, algorithm, source_code);
        scale_rgb16_copy(job);
        return job.source_row_length == job.width * 2 ? kScaled16BlockCopy : kScaled16RowCopy;
    case Route::kPlanar:
        if (unit) {
            if (byte_length < 0) return kScaleErrorGeometry;
            if (byte_length > 0) std::memcpy(destination, source, size_t(byte_length));
            return kScaledPlanarCopy;
        }
        // An empty source has no byte for the padded planes to take.
        if (width == 0 || height == 0) return kScaleErrorGeometry;
        scale_planar_decimate(job);
        return kScaledPlanarDecimation;
    }
    return kScaleErrorPair;
}
