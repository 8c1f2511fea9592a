/*
 * Converts packed 32-bit mode codes into sizes, depths and display texts, and holds a fixed table
 * of modes that are given as plain numbers. The depth bits and the depths are parallel arrays, so
 * a bit's position gives its depth. selectable_modes splits an entry into codes with one depth bit
 * each, so that mode_depth has no choice to make on them.
 */
#include "clientlib/qt/video_modes.h"

namespace {

constexpr std::uint32_t kDepthBits[] = {0x1000, 0x2000, 0x4000};
constexpr int kDepths[] = {8, 16, 24};
constexpr std::uint32_t kAllDepthBits = 0x7000;
constexpr std::uint32_t kUnusedBits = 0xF0000000;

}  // namespace

const std::vector<BuiltinVideoMode>& builtin_video_modes() {
    static const std::vector<BuiltinVideoMode> modes = {
        {640, 480, 8, {60, 75}},   {800, 600, 8, {60, 75}},  {1024, 768, 8, {60, 75}},
        {1280, 1024, 8, {60}},     {640, 480, 16, {60, 75}}, {800, 600, 16, {60, 75}},
        {1024, 768, 16, {60, 75}}, {1280, 1024, 16, {60}},   {1440, 900, 16, {60}},
    };
    return modes;
}

// The code 0x03202258 gives 0x320 = 800 here, 0x258 = 600 in mode_height and, through bit 0x2000,
// a depth of 16.
int mode_width(std::uint32_t code) { return static_cast<int>((code >> 16) & 0xFFF); }
int mode_height(std::uint32_t code) { return static_cast<int>(code & 0xFFF); }

int mode_depth(std::uint32_t code) {
    for (std::size_t i = 0; i < std::size(kDepthBits); ++i) {
        if (code & kDepthBits[i]) return kDepths[i];
    }
    return 0;
}

bool modes_match(std::uint32_t a, std::uint32_t b) {
    // A code without a depth bit matches nothing, not even itself.
    return mode_width(a) == mode_width(b) && mode_height(a) == mode_height(b) && (a & b & kAllDepthBits) != 0;
}

std::vector<std::uint32_t> selectable_modes(std::span<const KeldModeEntry> entries) {
    std::vector<std::uint32_t> modes;
    for (const KeldModeEntry& entry : entries) {
        for (const std::uint32_t bit : kDepthBits) {
            // Depth bits 0x3000 yield two codes, for 8 and 16 bits; an entry without depth bits
            // yields none.
            if (entry.mode_code & bit) modes.push_back((entry.mode_code & ~(kUnusedBits | kAllDepthBits)) | bit);
        }
    }
    return modes;
}

QString video_mode_text(int width, int height, int depth) {
    if (depth == 8) return QString::asprintf("%d x %d , 256 colors", width, height);
    return QString::asprintf("%d x %d x %d bit color", width, height, depth);
}

QString video_mode_text(std::uint32_t code) {
    return video_mode_text(mode_width(code), mode_height(code), mode_depth(code));
}
