/*
 * Checks the two ways of bringing a cookie file from one folder to another, by rename and by copy,
 * on real files in temporary folders. Both calls get an open folder descriptor and a name for each
 * side, and the fixture opens those descriptors anew for every test. Each test sets up the source
 * by its path, makes the call through the descriptors, and then looks at both places by path
 * again. A refused or blocked move has to leave the source and the target's place as they were.
 */
#include "cookie_move.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "temp_dir.h"

using hvpacook::MoveResult;

namespace {

// A home folder and a session folder, each open as a descriptor.
class CookieFolders : public ::testing::Test {
protected:
    // O_DIRECTORY makes the open fail on anything but a folder, so the two asserts also catch a
    // folder that could not be made.
    void SetUp() override {
        mkdir(session_.Path().c_str(), 0700);
        home_fd_ = open(home_.Path().c_str(), O_RDONLY | O_DIRECTORY);
        pulse_fd_ = open(session_.Path().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(home_fd_, 0);
        ASSERT_GE(pulse_fd_, 0);
    }
    void TearDown() override {
        close(home_fd_);
        close(pulse_fd_);
    }
    std::string old_path() const { return home_.File(".pulse-cookie"); }
    std::string new_path() const { return session_.File(".pulse-cookie"); }

    TempDir home_;
    TempDir session_;
    int home_fd_ = -1;
    int pulse_fd_ = -1;
};

TEST_F(CookieFolders, CopyKeepsBytesModeAndTimesAndRemovesTheSource) {
    write_text(old_path(), std::string(256, '\x5a'));
    // The mode is set after writing because the umask would otherwise have a say in it.
    chmod(old_path().c_str(), 0640);
    // The first entry is the access time, the second the modification time. The 500 nanoseconds
    // show that the copy carries more than whole seconds.
    const timespec times[2] = {{1000000, 0}, {2000000, 500}};
    utimensat(AT_FDCWD, old_path().c_str(), times, 0);

    ASSERT_EQ(hvpacook::copy_cookie(home_fd_, ".pulse-cookie", pulse_fd_, ".pulse-cookie"), MoveResult::kCopied);
    EXPECT_FALSE(file_exists(old_path()));
    EXPECT_EQ(read_text(new_path()), std::string(256, '\x5a'));
    EXPECT_EQ(file_mode(new_path()), 0640u);
    struct stat info {};
    stat(new_path().c_str(), &info);
    EXPECT_EQ(info.st_mtim.tv_sec, 2000000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 500);
}

TEST_F(CookieFolders, NeitherRenameNorCopyReplacesAnExistingCookie) {
    // Both functions have the same signature, so one loop puts them through the same check.
    // Different texts on the two sides show which file is left under which name.
    for (auto move : {&hvpacook::move_cookie, &hvpacook::copy_cookie}) {
        write_text(old_path(), "old");
        write_text(new_path(), "new");
        EXPECT_EQ(move(home_fd_, ".pulse-cookie", pulse_fd_, ".pulse-cookie"), MoveResult::kTargetExists);
        EXPECT_EQ(read_text(new_path()), "new");
        EXPECT_EQ(read_text(old_path()), "old");
        unlink(new_path().c_str());
    }
}

TEST_F(CookieFolders, RenameOnOneMountMovesTheFile) {
    write_text(old_path(), "cookie");
    // The result tells the ways apart: a rename reports kMoved, a copy kCopied.
    EXPECT_EQ(hvpacook::move_cookie(home_fd_, ".pulse-cookie", pulse_fd_, ".pulse-cookie"), MoveResult::kMoved);
    EXPECT_EQ(read_text(new_path()), "cookie");
    EXPECT_FALSE(file_exists(old_path()));
}

// What the copy must refuse, leaving both places as they were.
TEST_F(CookieFolders, CopyRefusesLinksSpecialFilesAndLargeFiles) {
    TempDir elsewhere;
    write_text(elsewhere.File("secret"), "secret");
    // Each entry puts one kind of unwanted source at the path it is given. The large file is one
    // byte over kMaxCookieSize, which tests the limit at its edge.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"link", [&](const std::string& p) { symlink(elsewhere.File("secret").c_str(), p.c_str()); }},
        {"fifo", [](const std::string& p) { mkfifo(p.c_str(), 0600); }},
        {"folder", [](const std::string& p) { mkdir(p.c_str(), 0700); }},
        {"too large", [](const std::string& p) { write_text(p, std::string(hvpacook::kMaxCookieSize + 1, 'c')); }},
    };
    for (const Case& c : cases) {
        c.make(old_path());
        EXPECT_EQ(hvpacook::copy_cookie(home_fd_, ".pulse-cookie", pulse_fd_, ".pulse-cookie"), MoveResult::kRefused)
            << c.what;
        EXPECT_FALSE(file_exists(new_path())) << c.what;
        struct stat info {};
        // lstat looks at the link itself; stat would follow it and say nothing about whether the
        // link is still there.
        EXPECT_EQ(lstat(old_path().c_str(), &info), 0) << c.what << ": the source must stay";
        // Removes a file, link, fifo or folder alike, so the next kind finds the name free. It
        // does not follow the link, so the file behind it survives for the last check.
        std::filesystem::remove_all(old_path());
    }
    EXPECT_EQ(read_text(elsewhere.File("secret")), "secret");
}

TEST_F(CookieFolders, CopyRefusesAFileOfAnotherUser) {
    // Only root may give a file to another user, so without it the case cannot be set up and is
    // skipped rather than failed.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    write_text(old_path(), "theirs");
    chown(old_path().c_str(), 4321, 4321);
    EXPECT_EQ(hvpacook::copy_cookie(home_fd_, ".pulse-cookie", pulse_fd_, ".pulse-cookie"), MoveResult::kRefused);
    EXPECT_FALSE(file_exists(new_path()));
}

}  // namespace
