// The display-text rules of the helpers and the client as tables, each run
// on a buffer of exactly the size the callers give (this target is always
// built with AddressSanitizer, so one byte too many is a failure).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "pam_helpers.h"
#include "temp_dir.h"
#include "ts_client.h"

namespace {

// Checks the text and path helpers by table, without a sandbox or a daemon: a row gives an input
// and the answer expected for it. The two display rules run through apply, which allocates just
// the bytes that the size macro promises for that input, so rule and macro are tested against each
// other. The user and directory rules fill no buffer and are called directly, the latter on a
// small temporary tree.
struct TextCase {
    const char* in;
    const char* out;
};

// The text written into a heap buffer of exactly `size` bytes, nullptr on false.
template <class Rule>
std::unique_ptr<std::string> apply(Rule rule, const char* in, size_t size) {
    auto buffer = std::make_unique<char[]>(size);
    if (!rule(in, buffer.get(), size)) {
        EXPECT_EQ(buffer[0], '\0') << in;
        return nullptr;
    }
    // Building the string reads up to the terminator, so a rule that forgets to write it within
    // `size` bytes runs off the heap block and fails the test.
    return std::make_unique<std::string>(buffer.get());
}

TEST(NormalizeDisplay, GivesColonDisplayDotScreen) {
    const TextCase cases[] = {
        {":0", ":0.0"},     {"0", ":0.0"},        {"host:3.1", ":3.1"},
        {"a.b:7", ":7.0"},  {"host:12", ":12.0"}, {"localhost:10.0", ":10.0"},
        {":12.0", ":12.0"}, {"", ":.0"},          {"h:1:2", ":1:2.0"},
        {"7.1", ":7.1"},
    };
    // The host ends at the first colon: "h:1:2" gives ":1:2.0". A dot counts as a screen only
    // behind that colon, so "a.b:7" still gets ".0". The largest growth is "0" to ":0.0", three
    // characters plus the terminator.
    for (const TextCase& c : cases) {
        const auto out = apply(normalize_display, c.in, NORMALIZED_DISPLAY_SIZE(std::strlen(c.in)));
        ASSERT_NE(out, nullptr) << c.in;
        EXPECT_EQ(*out, c.out) << c.in;
    }
}

TEST(NormalizeDisplay, RefusesShortBufferAndAbsentText) {
    // ":0.0" needs five bytes: the size the text once asked for is one short.
    EXPECT_EQ(apply(normalize_display, "0", 4), nullptr);
    // The buffer starts as "x", so the empty string below proves that the helper clears it even
    // when there is no input text.
    char out[8] = "x";
    EXPECT_FALSE(normalize_display(nullptr, out, sizeof out));
    EXPECT_STREQ(out, "");
}

TEST(SessionDisplayText, AppendsScreenOnlyWithoutDotAfterLastColon) {
    const TextCase cases[] = {
        {":3", ":3.0"},
        {":3.0", ":3.0"},
        {"3.1", "3.1"},
        {"3", "3.0"},
        {":0", ":0.0"},
        {"localhost:11.0", "localhost:11.0"},
        {"host.example:4", "host.example:4.0"},
        {"host.example:4.2", "host.example:4.2"},
        {"", ".0"},
    };
    // Unlike normalize_display, this rule keeps the host and adds no colon: "3" becomes "3.0", and
    // "host.example:4" gets ".0" because its dot stands before the colon.
    for (const TextCase& c : cases) {
        const auto out = apply(ts_display_text, c.in, TS_DISPLAY_TEXT_SIZE(std::strlen(c.in)));
        ASSERT_NE(out, nullptr) << c.in;
        EXPECT_EQ(*out, c.out) << c.in;
    }
    EXPECT_EQ(apply(ts_display_text, ":3", 4), nullptr);
}

TEST(IsGreeterUser, OnlyTheExactName) {
    const std::pair<const char*, bool> cases[] = {
        {"lightdm", true}, {"LightDM", false}, {"LIGHTDM", false}, {"lightdm2", false},
        {"light", false},  {"", false},        {nullptr, false},   {" lightdm", false},
    };
    for (const auto& [user, expected] : cases) EXPECT_EQ(is_greeter_user(user), expected) << (user ? user : "(null)");
}

TEST(IsDirectory, FollowsLinksAndRefusesTheRest) {
    TempDir dir;
    const std::string folder = dir.Path() + "/folder";
    const std::string file = dir.Path() + "/file";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    write_text(file, "x");
    ASSERT_EQ(symlink(folder.c_str(), (dir.Path() + "/to-folder").c_str()), 0);
    ASSERT_EQ(symlink(file.c_str(), (dir.Path() + "/to-file").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent", (dir.Path() + "/dangling").c_str()), 0);
    const std::pair<std::string, bool> cases[] = {
        {folder, true},
        {dir.Path() + "/to-folder", true},
        {file, false},
        {dir.Path() + "/to-file", false},
        {dir.Path() + "/dangling", false},
        {dir.Path() + "/missing", false},
    };
    // A link answers as its target does, so a dangling one counts as missing.
    for (const auto& [path, expected] : cases) EXPECT_EQ(is_directory(path.c_str()), expected) << path;
    EXPECT_FALSE(is_directory(nullptr));
}

}  // namespace
