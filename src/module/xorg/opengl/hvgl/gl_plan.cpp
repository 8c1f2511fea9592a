#include "gl_plan.h"

#include <algorithm>
#include <climits>

#include "hvscale.h"

namespace {

// YCbCr sizes are compared and produced rounded down to even.
int64_t rounded(int64_t size, bool even) { return even ? size & ~int64_t(1) : size; }

// The smallest factor k >= start with rounded(size / k) <= limit, or with
// rounded(size / k) == 0 when the limit is below 0. Sizes only shrink as k
// grows, so the bound is found by division rather than by counting up.
int64_t smallest_factor(int64_t size, int64_t start, int64_t limit, bool even) {
    int64_t largest = std::max<int64_t>(limit, 0);
    if (even) largest |= 1;  // rounded(s) <= limit exactly when s <= limit | 1
    if (size / start <= largest) return start;
    return std::max(start, size / (largest + 1) + 1);
}

int clamp_int(int64_t v) { return int(std::min<int64_t>(v, INT_MAX)); }

}  // namespace

int64_t gl_frame_bytes(int code, int w, int h) {
    __int128 bytes;
    if (code == kColourYCbCr) {
        bytes = __int128(w) * h * 12 / 8;
    } else if (code >= kColourRgb && code <= kColourRgb16) {
        bytes = __int128(w) * 3 * h;
    } else {
        return -1;
    }
    return int64_t(std::clamp<__int128>(bytes, INT64_MIN, INT64_MAX));
}

bool gl_plan_scale(int code, int width, int height, int max_width, int max_height, int limit_width, int limit_height,
                   int64_t byte_budget, GlScalePlan& plan) {
    if (code < kColourYCbCr || code > kColourRgb16) return false;
    const bool even = code == kColourYCbCr;
    const int64_t w = width, h = height;

    const int64_t o = smallest_factor(w, 1, max_width, even);
    const int64_t r = smallest_factor(h, 1, max_height, even);
    int64_t sx = smallest_factor(w, o, limit_width, even);
    int64_t sy = smallest_factor(h, r, limit_height, even);

    // The budget always counts 12 bits per pixel, whatever the code. Bytes
    // of 0 cannot shrink further, so a budget below 0 ends there.
    for (int pass = 1;; ++pass) {
        const int64_t bytes = gl_frame_bytes(kColourYCbCr, int(rounded(w / sx, even)), int(rounded(h / sy, even)));
        if (bytes <= byte_budget || bytes <= 0) break;
        (pass % 2 == 1 ? sy : sx) += 1;
    }

    auto planned = [&](int64_t size, int64_t factor) {
        const int64_t s = even && factor > 1 ? rounded(size / factor, true) : size / factor;
        return clamp_int(std::max<int64_t>(s, even ? 2 : 1));
    };
    plan.sx = clamp_int(sx);
    plan.sy = clamp_int(sy);
    plan.width = planned(w, sx);
    plan.height = planned(h, sy);
    return true;
}
