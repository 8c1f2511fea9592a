/*
 * Checks the settings loader with small files written to a temporary folder, and the shared record
 * with byte arrays standing in for the segment. The loader tests compare stored values and report
 * text at the edges of the bounds. The record tests read raw bytes at fixed offsets, because other
 * processes depend on that layout, then alter them to see what the checked copy lets through.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "byteorder/little_endian.h"
#include "streaming/streaming_settings.h"
#include "temp_dir.h"

namespace {

struct LoadCase {
    const char* what;
    const char* text;  // the "streaming" group's lines
    StreamingKey key;
    int32_t value;
    const char* line;  // the key's whole report line; nullptr: checked by `note`
    const char* note = nullptr;
};

class StreamingLoad : public ::testing::Test {
protected:
    // Rewrites the same file and loads into the same record each time, so every case also shows
    // that nothing of the one before survives.
    int Load(const std::string& text) {
        write_text(path_, text);
        return streaming_config_load(record_, report_, path_);
    }

    TempDir dir_;
    std::string path_ = dir_.File("korrel.conf");
    StreamingSettings record_ = {};
    StreamingLoadReport report_;
};

TEST_F(StreamingLoad, ValuesAreCheckedAgainstTheirBounds) {
    // The expected lines pin the format: the key padded to 20 characters, the value right-aligned
    // in 7, then the note from reading and the verdict on the bounds. The value shown is the one
    // in the file, even where the stored one differs.
    const LoadCase cases[] = {
        {"below the minimum", "blocksize=20000", kStreamingBlockSize, 64000,
         "streaming.blocksize           =  20000 (Overwritten, default is 64000) (Out of bounds, set to 64000)"},
        {"minimum included", "blocksize=32000", kStreamingBlockSize, 32000,
         "streaming.blocksize           =  32000 (Overwritten, default is 64000) (Passed)"},
        {"one value allowed", "channels=2", kStreamingChannels, 1,
         "streaming.channels            =      2 (Overwritten, default is 1) (Out of bounds, set to 1)"},
        {"minimum 1", "escapethreadrate=0", kStreamingEscapeThreadRate, 5,
         "streaming.escapethreadrate    =      0 (Overwritten, default is 5) (Out of bounds, set to 5)"},
        {"the default", "defquality=80", kStreamingDefQuality, 80,
         "streaming.defquality          =     80 (OK) (Passed)"},
        {"maximum included", "maxcompressed=204800", kStreamingMaxCompressed, 204800,
         "streaming.maxcompressed       = 204800 (Overwritten, default is 204740) (Passed)"},
        {"above the maximum", "maxcompressed=204801", kStreamingMaxCompressed, 204740,
         "streaming.maxcompressed       = 204801 (Overwritten, default is 204740) (Out of bounds, set to 204740)"},
        {"negative", "minwidth=-1", kStreamingMinWidth, 320,
         "streaming.minwidth            =     -1 (Overwritten, default is 320) (Out of bounds, set to 320)"},
        {"last key", "scalingalgorithm=6", kStreamingScalingAlgorithm, 6,
         "streaming.scalingalgorithm    =      6 (Overwritten, default is 1) (Passed)"},
    };
    for (const LoadCase& c : cases) {
        ASSERT_EQ(Load(std::string("[streaming]\n") + c.text + "\n"), 1) << c.what;
        EXPECT_EQ(record_.value[c.key], c.value) << c.what;
        EXPECT_EQ(report_.lines[c.key], c.line) << c.what;
        // A value out of bounds is no library error, so errors stays empty even in the cases that
        // fall back to the default.
        EXPECT_TRUE(report_.errors[c.key].empty()) << c.what;
    }
}

// A value that is no number, or a missing key, stores the default and
// reports the key-file library's error text.
TEST_F(StreamingLoad, UnreadableValuesTakeTheDefaultWithTheLibrarysError) {
    // One key of each kind: defquality has text that is no number, and timemin stands in another
    // group, so it is missing from this one.
    ASSERT_EQ(Load("[streaming]\ndefquality=abc\n[other]\ntimemin=9\n"), 1);
    for (StreamingKey key : {kStreamingDefQuality, kStreamingTimeMin}) {
        EXPECT_EQ(record_.value[key], streaming_keys()[key].default_value);
        ASSERT_FALSE(report_.errors[key].empty());
        // The default put in place of the unread value lies within its bounds, so the line still
        // ends in Passed after the error text.
        EXPECT_NE(report_.lines[key].find("(" + report_.errors[key] + ") (Passed)"), std::string::npos)
            << report_.lines[key];
    }
    EXPECT_NE(report_.errors[kStreamingDefQuality].find("cannot be interpreted"), std::string::npos);
}

TEST_F(StreamingLoad, UnreadableFileGivesEveryDefaultAndTheScalerNames) {
    const std::string garbage = "no group before this key=1\n";
    // The null pointer stands for a file that does not exist; the other text exists but cannot be
    // parsed, as a key comes before any group.
    for (const std::string* text : {static_cast<const std::string*>(nullptr), &garbage}) {
        // Every value becomes 0x7F7F7F7F, above all the maximums, and no name is terminated, so
        // leftovers cannot pass for defaults.
        std::memset(&record_, 0x7F, sizeof record_);
        // Cleared after the fill, so that a loader setting the word would be noticed below.
        record_.loaded = 0;
        const int read = text ? Load(*text) : streaming_config_load(record_, report_, dir_.File("missing.conf"));
        EXPECT_EQ(read, 0);
        EXPECT_FALSE(report_.load_error.empty());
        for (size_t i = 0; i < kStreamingKeyCount; ++i) EXPECT_EQ(record_.value[i], streaming_keys()[i].default_value);
        for (size_t i = 0; i < kScalerCount; ++i) EXPECT_STREQ(record_.scaler_name[i], streaming_scaler_names()[i]);
        EXPECT_EQ(record_.loaded, 0u);  // the caller's to set
    }
}

// The record's bytes as the other users of the segment read them.
TEST(StreamingRecord, LayoutOfTheDefaults) {
    // A value lies at 4 times its index: blocksize is index 7, so byte 28, and maxcompressed is
    // 19, so byte 76. The names follow the 24 values at byte 96 in slots of 100, and the loaded
    // word comes after seven of them, at 796.
    const StreamingSettings defaults = streaming_defaults();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&defaults);
    EXPECT_EQ(byteorder::load_le32(bytes + 0), 1u);        // capture
    EXPECT_EQ(byteorder::load_le32(bytes + 28), 64000u);   // blocksize
    EXPECT_EQ(byteorder::load_le32(bytes + 76), 204740u);  // maxcompressed
    EXPECT_EQ(byteorder::load_le32(bytes + 92), 1u);       // scalingalgorithm
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 96), "DECIM");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 96 + 5 * 100), "ASM_DECIM_BGRA_TO_RGB");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 96 + 6 * 100), "CUDA");
    EXPECT_EQ(byteorder::load_le32(bytes + 796), 0u);
}

// The first user loads the shared record and sets its loaded word; later
// users take it as it is, but only through a checked copy.
TEST(StreamingRecord, FirstUserLoadsLaterUsersTakeACheckedCopy) {
    TempDir dir;
    const std::string first = dir.File("first.conf"), second = dir.File("second.conf");
    write_text(first, "[streaming]\ndefquality=70\nmaxquality=90\n");
    write_text(second, "[streaming]\ndefquality=60\n");
    // All zero means a loaded word of 0, so the first attach reads the file. The alignment is
    // needed, as a misaligned region would only yield the defaults.
    alignas(4) std::array<uint8_t, 800> segment{};

    // Starts at a value the call cannot leave by chance, so the 0 below shows that it was written.
    unsigned corrected = 99;
    StreamingSettings seen = streaming_settings_attach(segment, first, &corrected);
    EXPECT_EQ(seen.value[kStreamingDefQuality], 70);
    EXPECT_EQ(corrected, 0u);
    EXPECT_EQ(byteorder::load_le32(segment.data() + 796), 1u);
    EXPECT_EQ(byteorder::load_le32(segment.data() + 4 * kStreamingDefQuality), 70u);

    // The second file asks for 60, so 70 shows that it was not read once the word is 1.
    seen = streaming_settings_attach(segment, second, &corrected);
    EXPECT_EQ(seen.value[kStreamingDefQuality], 70);
    EXPECT_EQ(seen.value[kStreamingMaxQuality], 90);

    // A session program rewrites the loaded record: out-of-range values and an
    // unterminated name do not reach the copy.
    byteorder::store_le32(segment.data() + 4 * kStreamingMaxCompressed, 0x7FFFFFFF);
    byteorder::store_le32(segment.data() + 4 * kStreamingEscapeThreadRate, 0);
    std::memset(segment.data() + 96 + 2 * 100, 'A', 100);
    seen = streaming_settings_attach(segment, second, &corrected);
    // One for maxcompressed above 204800, one for escapethreadrate below its minimum of 1, and one
    // for the third name, whose 100 bytes hold no zero.
    EXPECT_EQ(corrected, 3u);
    EXPECT_EQ(seen.value[kStreamingMaxCompressed], 204740);
    EXPECT_EQ(seen.value[kStreamingEscapeThreadRate], 5);
    EXPECT_EQ(std::strlen(seen.scaler_name[2]), 99u);
    // A correction touches only the value at fault; the others keep what the first user loaded.
    EXPECT_EQ(seen.value[kStreamingDefQuality], 70);
}

TEST(StreamingRecord, TooShortSharedRegionGivesTheDefaults) {
    // One byte short of a record. Any value taken from it would be -1, below every minimum, so the
    // copy must come from the defaults alone.
    const std::vector<uint8_t> short_region(799, 0xFF);
    unsigned corrected = 0;
    const StreamingSettings copy = streaming_settings_copy(short_region, &corrected);
    EXPECT_GT(corrected, 0u);
    for (size_t i = 0; i < kStreamingKeyCount; ++i) EXPECT_EQ(copy.value[i], streaming_keys()[i].default_value);
}

}  // namespace
