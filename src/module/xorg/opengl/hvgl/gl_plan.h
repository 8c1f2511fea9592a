// The scale planner of the GL hooks: integer down-scale factors that make a
// picture fit the session's maximum size, the unscaled-size limits and a
// byte budget. No GL and no shared memory.
#pragma once

#include <cstdint>

struct GlScalePlan {
    int sx = 1, sy = 1;
    int width = 0, height = 0;  // the planned picture size
};

// Bytes of a w x h picture in colour code `code` (hvscale.h): 12 bits per
// pixel for YCbCr, 3 bytes for codes 2 to 7, -1 for any other code; a
// count past the range of int64_t is given as its largest value.
int64_t gl_frame_bytes(int code, int w, int h);

// Plans the factors for a width x height picture of colour code `code`.
// A code outside 1 to 7 gives no plan: false, and `plan` keeps what it had.
// Small or zero limits and budgets only grow the factors until the sizes
// reach 0.
bool gl_plan_scale(int code, int width, int height, int max_width, int max_height, int limit_width, int limit_height,
                   int64_t byte_budget, GlScalePlan& plan);
