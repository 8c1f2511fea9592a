// The benchmark's scenarios: how each paints its first screen and what each
// frame after it changes, as the display driver would report it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "synthetic_frames.h"

struct FrameChange {
    struct Copy {
        EncoderRect destination;
        int32_t source_x, source_y;
    };
    std::optional<Copy> copy;  // reported before the marks
    std::vector<EncoderRect> dirty;
};

struct Scenario {
    std::string name;
    std::function<void(BenchFrame&)> paint;
    // Changes the frame for frame number `i` and says what changed.
    std::function<void(BenchFrame&, uint32_t i, FrameChange&)> step;
};

// Every scenario for one screen mode.
std::vector<Scenario> make_scenarios(uint32_t width, uint32_t height, uint32_t bits);
