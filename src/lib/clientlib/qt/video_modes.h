// Video modes of connection profiles: the built-in table of devices without
// a mode list, and the packed mode codes of a device's own mode list (bits
// 16-27 width, bits 0-11 height, bits 12-14 the depths 8, 16 and 24).
#pragma once

#include "clientlib/keld_records.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

constexpr std::size_t kModeListEntries = 20;
using KeldModeList = std::array<KeldModeEntry, kModeListEntries>;

// Selectable modes that a profile's video mode index may choose: only the
// first entries count.
constexpr std::size_t kSelectableModeEntries = 12;
// 800 x 600, 16 bits: the mode of an index beyond the selectable ones.
constexpr std::uint32_t kFallbackModeCode = 0x3202258;
constexpr int kDefaultRefreshRate = 60;

struct BuiltinVideoMode {
    int width = 0;
    int height = 0;
    int depth = 0;
    std::vector<int> rates;
};

// Built once, before its first use, and kept for the process.
const std::vector<BuiltinVideoMode>& builtin_video_modes();

int mode_width(std::uint32_t code);
int mode_height(std::uint32_t code);
// The depth of the lowest depth bit set; 0 when none is.
int mode_depth(std::uint32_t code);
// Same width and height, and at least one depth bit in common.
bool modes_match(std::uint32_t a, std::uint32_t b);

// Each depth bit of each entry, entries in order and depths 8, 16, 24 within
// one: the entry's code with bits 28-31 cleared and only that depth bit kept.
std::vector<std::uint32_t> selectable_modes(std::span<const KeldModeEntry> entries);

// "%d x %d , 256 colors" for 8 bits, else "%d x %d x %d bit color".
QString video_mode_text(int width, int height, int depth);
QString video_mode_text(std::uint32_t code);
