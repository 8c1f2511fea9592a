// The screen resolutions a station can be set to. A resolution index is an
// index into ResolutionTable; the configuration files store its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Resolution {
    int width;
    int height;
    int depth;
    const char* config_text;
};

constexpr size_t kResolutionCount = 7;
extern const Resolution ResolutionTable[kResolutionCount];

// "%d x %d HiColor" with the entry's width and height; empty out of range.
std::string resolution_label(int index);
// The index of the first exact match of all three values, else -1: the depth
// is part of the key.
int find_resolution(int width, int height, int depth);
