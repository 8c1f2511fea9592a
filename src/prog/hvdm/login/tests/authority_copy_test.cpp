// The cookie's way from root's file into the user's: never through a link.
#include "authority_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace {

// The pieces are split where a digit follows a hex escape. An escape takes in every hex digit
// after it, so "\x03" and "100" in one literal would become a single value too large for a char.
constexpr char kCookieBytes[] =
    "\x01\x00\x00\x04test\x00\x03"
    "100\x00\x12MIT-MAGIC-COOKIE-1\x00\x10"
    "0123456789abcdef";
// The bytes contain zeros, so the length is passed: built from the pointer alone, the string would
// end after its first byte. The minus one drops the literal's own closing zero.
const std::string kCookie(kCookieBytes, sizeof kCookieBytes - 1);

TEST(AuthorityCopy, WritesAPrivateFileInPlaceOfALink) {
    TempDir dir;
    const std::string target = dir.File("elsewhere");
    write_text(target, "keep");
    const std::string path = dir.File(".Xauthority");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);

    ASSERT_TRUE(write_user_authority(path, kCookie));
    EXPECT_EQ(read_text(target), "keep") << "the link's target is left alone";
    struct stat info;
    // lstat looks at the path itself; stat would follow a link still standing there and report the
    // target's type.
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(read_text(path), kCookie);
    // Nothing but the two files: no temporary one left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

TEST(AuthorityCopy, ReadsOnlyARegularFileOfAnAuthoritySize) {
    TempDir dir;
    write_text(dir.File("cookie"), kCookie);
    EXPECT_EQ(read_authority(dir.File("cookie")), kCookie);

    ASSERT_EQ(symlink(dir.File("cookie").c_str(), dir.File("link").c_str()), 0);
    EXPECT_FALSE(read_authority(dir.File("link"))) << "a link is not followed";
    write_text(dir.File("empty"), "");
    EXPECT_FALSE(read_authority(dir.File("empty")));
    write_text(dir.File("large"), std::string(65 * 1024, 'x'));
    EXPECT_FALSE(read_authority(dir.File("large")));
    // A folder can be opened for reading on Linux, so a successful open alone does not prove a
    // regular file.
    EXPECT_FALSE(read_authority(dir.Path())) << "a folder";
    EXPECT_FALSE(read_authority(dir.File("missing")));
}

TEST(AuthorityCopy, AFolderThatCannotBeWrittenFailsAndLeavesNothing) {
    TempDir dir;
    // The parent folder does not exist, and the check below shows that the failed write did not
    // create it either.
    EXPECT_FALSE(write_user_authority(dir.File("missing/.Xauthority"), kCookie));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
