/*
 * Runs made-up cpuinfo texts through cpuinfo_probe_text and jpeg_choose_build, and checks both the
 * index and the name of the build that comes out. The same chain is then run on the machine's own
 * cpuinfo and compared with the entry jpeg_current returns. The table tests leave the text out:
 * they walk the feature masks directly and look for empty slots in the entries.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "jpeg/cpuinfo_probe.h"
#include "jpeg/jpeg_table.h"

namespace {

std::string processor(const std::string& flags) {
    return "processor\t: 0\nvendor_id\t: GenuineIntel\nflags\t\t: " + flags + "\nbogomips\t: 4800.00\n";
}

// index is a position in the build table, not a bit mask: sse alone is 3 and sse2 alone is 4,
// while mmx, sse and sse2 together are 19. Reordering the table breaks these numbers even when the
// names still match.
struct ProbeCase {
    const char* what;
    std::string text;
    unsigned index;
    const char* build;
};

TEST(CpuinfoProbe, ChoosesTheBuildOfTheFirstProcessorsFlags) {
    using namespace std::string_literals;
    const ProbeCase cases[] = {
        {"common flags", processor("fpu mmx sse sse2 pni"), 19, "mmx_sse_sse2"},
        {"sse4_2 counts as nothing more", processor("fpu mmx sse sse2 sse4_1 sse4_2 avx2"), 29, "mmx_sse_sse2_sse4_1"},
        {"3dnowext is not 3dnow", processor("3dnowext"), 0, "none"},
        {"3dnow alone", processor("3dnow"), 2, "3dnow"},
        {"all five", processor("mmx 3dnow sse sse2 sse4_1"), 31, "mmx_3dnow_sse_sse2_sse4_1"},
        {"sse2 is a prefix match", processor("sse2x"), 4, "sse2"},
        {"sse is anchored", processor("ssex xsse"), 0, "none"},
        {"case counts", processor("MMX SSE"), 0, "none"},
        {"only the first processor", processor("fpu") + "\n" + processor("mmx sse sse2"), 0, "none"},
        {"second processor ignored", processor("mmx") + "\n\n" + processor("mmx sse"), 1, "mmx"},
        {"leading empty parts dropped", "\n\n" + processor("sse"), 3, "sse"},
        {"no flags line", "processor\t: 0\nmodel\t: 1\n", 0, "none"},
        {"flags line without value", "flags\t:\n", 0, "none"},
        {"empty text", "", 0, "none"},
        {"text ends at a zero byte", "processor: 0\n\0flags: mmx sse\n"s, 0, "none"},
        {"first flags line wins", "flags: mmx\nflags: sse\n", 1, "mmx"},
    };
    for (const ProbeCase& c : cases) {
        const unsigned index = jpeg_choose_build(cpuinfo_probe_text(c.text));
        EXPECT_EQ(index, c.index) << c.what;
        EXPECT_EQ(jpeg_build(index).name, c.build) << c.what;
    }
}

TEST(CpuinfoProbe, MissingFileGivesTheBuildWithoutFeatures) { EXPECT_EQ(cpuinfo_probe("/nonexistent/cpuinfo"), 0u); }

TEST(CpuinfoProbe, ActiveEntryIsTheOneChosenForThisMachine) {
    EXPECT_EQ(jpeg_current(), &jpeg_build(jpeg_choose_build(cpuinfo_probe())));
}

// A mask no build has (an unknown bit) falls back to "none"; every build is
// reached by exactly one mask made of the five feature bits.
TEST(JpegBuildTable, EveryBuildHasOneMaskAndUnknownMasksFallBack) {
    const uint64_t bits[] = {kCpuMmx, kCpu3dnow, kCpuSse, kCpuSse2, kCpuSse41};
    const char* names[] = {"mmx", "3dnow", "sse", "sse2", "sse4_1"};
    std::set<unsigned> reached;
    // Each subset number picks features by its bits: 5 is binary 101, so the mask is kCpuMmx |
    // kCpuSse and the expected name is "mmx_sse". The order of names therefore has to match both
    // bits and the order used in the build names.
    for (unsigned subset = 0; subset < 32; ++subset) {
        uint64_t mask = 0;
        std::string name;
        for (unsigned b = 0; b < 5; ++b)
            if (subset & (1u << b)) {
                mask |= bits[b];
                name += (name.empty() ? "" : "_") + std::string(names[b]);
            }
        const unsigned index = jpeg_choose_build(mask);
        EXPECT_EQ(jpeg_build(index).name, name.empty() ? "none" : name) << "mask " << mask;
        reached.insert(index);
    }
    // The set drops repeated indices, so its size equals the build count only if no build was left
    // unreached.
    EXPECT_EQ(reached.size(), kJpegBuildCount);
    EXPECT_EQ(jpeg_choose_build(0x10), 0u);
    // A known bit does not rescue a mask with an unknown one: the result is build 0, not the mmx
    // build.
    EXPECT_EQ(jpeg_choose_build(kCpuMmx | 0x100), 0u);
}

TEST(JpegBuildTable, EveryEntryIsComplete) {
    for (unsigned i = 0; i < kJpegBuildCount; ++i) {
        const hv_jpeg_table& entry = jpeg_build(i);
// The macro carries its own semicolon because the two slot lists expand it once per function, and
// #fn puts the slot's name in the failure text.
#define HV_EXPECT_SLOT(fn) EXPECT_NE(entry.fn, nullptr) << entry.name << " " #fn;
        HV_JPEG_LIBRARY_FUNCTIONS(HV_EXPECT_SLOT)
        HV_JPEG_SIMD_SLOTS(HV_EXPECT_SLOT)
#undef HV_EXPECT_SLOT
        EXPECT_FALSE(entry.name.empty());
    }
}

}  // namespace
