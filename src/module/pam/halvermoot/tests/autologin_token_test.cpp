// The token setting from files of every kind an administrator or another
// user could leave at the path. Runs as root (it hands files to others).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "autologin_token.h"
#include "temp_dir.h"

namespace {

// Each test puts one thing at a path, calls read_autologin_token on it and compares the token and
// the problem text that come back. A file that is missing, empty or lacks the key gives the
// default token and an empty problem; one that is refused gives the default and a reason. The
// first test varies the content, mode and owner of a plain file, the second varies what kind of
// thing stands at the path.
constexpr const char* kSetting = "[autologin]\ntoken=Tok3n-of-site\n";

struct FileCase {
    const char* what;
    const char* text;  // null: no file
    mode_t mode;
    uid_t owner;
    gid_t group;
    const char* token;
    const char* problem;
};

TEST(AutologinToken, FromTheFileOnlyWhenRootAloneCanWriteIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to others";
    // Write access is judged by who gets it: 0660 with group 0 is accepted, 0620 with group 1002
    // is refused. The UTF-8 bytes c3 a4 come back as the single Latin-1 byte e4.
    const FileCase cases[] = {
        {"no file", nullptr, 0, 0, 0, kAutologinTokenDefault, ""},
        {"the key", kSetting, 0600, 0, 0, "Tok3n-of-site", ""},
        {"readable by all", kSetting, 0644, 0, 0, "Tok3n-of-site", ""},
        {"group root may write", kSetting, 0660, 0, 0, "Tok3n-of-site", ""},
        {"no key", "[autologin]\nother=1\n", 0600, 0, 0, kAutologinTokenDefault, ""},
        {"empty file", "", 0600, 0, 0, kAutologinTokenDefault, ""},
        {"8-bit value", "[autologin]\ntoken=p\xc3\xa4ss\n", 0600, 0, 0, "p\xe4ss", ""},
        {"not parsable", "token without group\n", 0600, 0, 0, kAutologinTokenDefault, "cannot be parsed"},
        {"others may write", kSetting, 0602, 0, 0, kAutologinTokenDefault, "can be written by others"},
        {"another group may write", kSetting, 0620, 0, 1002, kAutologinTokenDefault, "can be written by others"},
        {"a user's file", kSetting, 0600, 1001, 0, kAutologinTokenDefault, "is not owned by root"},
    };
    for (const FileCase& c : cases) {
        TempDir dir;
        const std::string path = dir.File("pam_halvermoot.conf");
        if (c.text != nullptr) {
            write_text(path, c.text);
            ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
            // chmod sets the bits exactly. A mode given at creation is cut by the umask: under
            // 022, the 0602 of one case would become 0600 and be accepted.
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        }
        const AutologinToken setting = read_autologin_token(path.c_str());
        EXPECT_EQ(setting.token, c.token) << c.what;
        EXPECT_EQ(setting.problem, c.problem) << c.what;
        // The problem text must not quote the token, not even for a file that is refused.
        EXPECT_EQ(setting.problem.find("Tok3n"), std::string::npos) << c.what;
    }
}

// Nothing is followed or waited on: a link to a root file someone planted,
// a FIFO no one writes, a folder, a file too large to be a setting.
TEST(AutologinToken, OtherKindsOfFileAreIgnored) {
    TempDir dir;
    const std::string target = dir.File("real.conf");
    write_text(target, kSetting);
    const std::string link = dir.File("link.conf");
    // The target holds a valid setting, so only the link can be the reason for the refusal.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string fifo = dir.File("fifo.conf");
    // A blocking open for reading would wait here for a writer and hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.File("folder.conf");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string large = dir.File("large.conf");
    // The valid setting comes first and 71680 filler bytes follow, so only the size speaks against
    // the file.
    write_text(large, std::string(kSetting) + "# " + std::string(70 * 1024, 'x') + "\n");

    const std::pair<std::string, const char*> cases[] = {
        {link, "cannot be opened: Too many levels of symbolic links"},
        {fifo, "is no regular file"},
        {folder, "is no regular file"},
        {large, "is too large"},
    };
    for (const auto& [path, problem] : cases) {
        const AutologinToken setting = read_autologin_token(path.c_str());
        EXPECT_EQ(setting.token, kAutologinTokenDefault) << path;
        EXPECT_EQ(setting.problem, problem) << path;
    }
}

}  // namespace
