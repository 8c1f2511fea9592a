// One library stands behind all 32 entries: Debian ships a single libjpeg
// (libjpeg62-turbo), which picks its own SIMD code at run time, the job the
// 32 separate builds used to do. So the entries differ only by their names,
// the choice below no longer changes the code that runs, and the eight
// jpeg_simd_* slots hold local placeholders that nothing calls.
#include "jpeg_table.h"

#include <array>
#include <mutex>

#include "cpuinfo_probe.h"
#include "sys/log.h"

namespace {

struct JpegBuildChoice {
    uint64_t mask;
    uint64_t index;
};

// Searched in this order; the index selects the entry.
constexpr std::array<JpegBuildChoice, kJpegBuildCount> kJpegBuildChoices{{
    {0x00, 0},  {0x01, 1},  {0x02, 2},  {0x04, 3},  {0x08, 4},  {0x80, 5},  {0x03, 6},  {0x05, 7},
    {0x09, 8},  {0x81, 9},  {0x06, 10}, {0x0A, 11}, {0x82, 12}, {0x0C, 13}, {0x84, 14}, {0x88, 15},
    {0x07, 16}, {0x0B, 17}, {0x83, 18}, {0x0D, 19}, {0x85, 20}, {0x89, 21}, {0x0E, 22}, {0x86, 23},
    {0x8A, 24}, {0x8C, 25}, {0x0F, 26}, {0x87, 27}, {0x8B, 28}, {0x8D, 29}, {0x8E, 30}, {0x8F, 31},
}};

constexpr std::array<const char*, kJpegBuildCount> kJpegBuildNames{
    "none",
    "mmx",
    "3dnow",
    "sse",
    "sse2",
    "sse4_1",
    "mmx_3dnow",
    "mmx_sse",
    "mmx_sse2",
    "mmx_sse4_1",
    "3dnow_sse",
    "3dnow_sse2",
    "3dnow_sse4_1",
    "sse_sse2",
    "sse_sse4_1",
    "sse2_sse4_1",
    "mmx_3dnow_sse",
    "mmx_3dnow_sse2",
    "mmx_3dnow_sse4_1",
    "mmx_sse_sse2",
    "mmx_sse_sse4_1",
    "mmx_sse2_sse4_1",
    "3dnow_sse_sse2",
    "3dnow_sse_sse4_1",
    "3dnow_sse2_sse4_1",
    "sse_sse2_sse4_1",
    "mmx_3dnow_sse_sse2",
    "mmx_3dnow_sse_sse4_1",
    "mmx_3dnow_sse2_sse4_1",
    "mmx_sse_sse2_sse4_1",
    "3dnow_sse_sse2_sse4_1",
    "mmx_3dnow_sse_sse2_sse4_1",
};

unsigned simd_placeholder() { return 0; }

hv_jpeg_table library_entry(const char* name) {
    hv_jpeg_table entry;
#define HV_JPEG_FROM_LIBRARY(fn) entry.fn = &::fn;
    HV_JPEG_LIBRARY_FUNCTIONS(HV_JPEG_FROM_LIBRARY)
#undef HV_JPEG_FROM_LIBRARY
#define HV_JPEG_PLACEHOLDER(fn) entry.fn = &simd_placeholder;
    HV_JPEG_SIMD_SLOTS(HV_JPEG_PLACEHOLDER)
#undef HV_JPEG_PLACEHOLDER
    entry.name = name;
    return entry;
}

std::array<hv_jpeg_table, kJpegBuildCount> make_table() {
    std::array<hv_jpeg_table, kJpegBuildCount> table;
    for (unsigned i = 0; i < kJpegBuildCount; ++i) table[i] = library_entry(kJpegBuildNames[i]);
    return table;
}

// Filled before main and destroyed at exit, last entry first.
const std::array<hv_jpeg_table, kJpegBuildCount> hv_jpeg_builds = make_table();
const uint64_t probed_mask = cpuinfo_probe();
const unsigned active_index = jpeg_choose_build(probed_mask);

}  // namespace

const hv_jpeg_table& jpeg_build(unsigned index) { return hv_jpeg_builds.at(index); }

unsigned jpeg_choose_build(uint64_t mask) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const JpegBuildChoice& c : kJpegBuildChoices)
            if (c.mask == mask) return unsigned(c.index);
        mask = 0;
    }
    return 0;
}

const hv_jpeg_table* jpeg_current() {
    // Logged on first use rather than before main, when no log is open yet.
    static std::once_flag logged;
    std::call_once(logged, [] {
        HV_LOG(LOG_LEVEL_DEBUG, "JPEG build \"%s\" (index %u, feature mask 0x%llx)",
               hv_jpeg_builds[active_index].name.c_str(), active_index, (unsigned long long)probed_mask);
    });
    return &hv_jpeg_builds[active_index];
}
