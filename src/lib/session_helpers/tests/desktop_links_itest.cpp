// setup_desktop_links in a sandbox whose /etc knows alice (1001) and the
// system account svc (999), with homes made by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "desktop_links.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kAlice = 1001;
constexpr const char* kHome = "/home/alice";
constexpr const char* kConfig = "/home/alice/.config";

// Puts both shared files in place first: the helper looks at an existing link with stat, which
// follows it, and replaces it only when it ends at a regular file or folder.
class DesktopLinks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(box_.WriteFile(kSharedOpenboxConfig, "openbox\n"));
        ASSERT_TRUE(box_.WriteFile(kSharedTint2Config, "tint2\n"));
    }

    // Only the last folder gets the owner and mode; parents made on the way keep the test's own
    // user. The separate chmod makes the mode independent of the umask.
    void MakeFolder(const std::string& inside, uid_t owner, mode_t mode = 0755) {
        fs::create_directories(box_.Path(inside));
        ASSERT_EQ(chown(box_.Path(inside).c_str(), owner, owner), 0);
        ASSERT_EQ(chmod(box_.Path(inside).c_str(), mode), 0);
    }

    // The helper's answer, run as root inside the sandbox.
    int Run(const char* user) {
        // The helper's answer travels as the child's exit status. A crash or failed fork gives -1,
        // so it cannot pass for the helper's own 0.
        const pid_t child = box_.Fork();
        if (child == 0) _exit(setup_desktop_links(user));
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    void ExpectLinks() {
        EXPECT_EQ(box_.LinkTarget(std::string(kConfig) + "/openbox"), kSharedOpenboxConfig);
        EXPECT_EQ(box_.LinkTarget(std::string(kConfig) + "/tint2"), kSharedTint2Config);
        struct stat info {};
        // lstat reads the link itself, where stat would follow it to the shared file. Alice as
        // owner shows that the link was made after the child gave up root.
        ASSERT_EQ(lstat(box_.Path(std::string(kConfig) + "/openbox").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, kAlice);
    }

    hvtest::Sandbox box_;
};

TEST_F(DesktopLinks, MakesConfigFolderAndLinksAndRepeats) {
    MakeFolder(kHome, kAlice);
    ASSERT_EQ(Run("alice"), 1);
    struct stat info {};
    ASSERT_EQ(stat(box_.Path(kConfig).c_str(), &info), 0);
    // The mask takes in the setuid, setgid and sticky bits, so nothing beyond 0700 may be set.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, kAlice);
    EXPECT_EQ(info.st_gid, kAlice);
    ExpectLinks();

    // The links are seen as the shared files they point at: removed and made again.
    ASSERT_EQ(Run("alice"), 1);
    ExpectLinks();
    // The ".halvermoot" name appears only when a real folder was moved, so a second run must not
    // leave one.
    EXPECT_FALSE(box_.Exists(std::string(kConfig) + "/openbox.halvermoot"));
}

TEST_F(DesktopLinks, FolderInTheWayIsMovedAsideAndFileRemoved) {
    MakeFolder(std::string(kConfig) + "/openbox", kAlice);
    // MakeFolder gave alice only the openbox folder. The helper works as alice, and without
    // .config being hers its rename and unlink there would be refused.
    ASSERT_EQ(chown(box_.Path(kHome).c_str(), kAlice, kAlice), 0);
    ASSERT_EQ(chown(box_.Path(kConfig).c_str(), kAlice, kAlice), 0);
    ASSERT_TRUE(box_.WriteFile(std::string(kConfig) + "/openbox/rc.xml", "mine\n"));
    ASSERT_TRUE(box_.WriteFile(std::string(kConfig) + "/tint2", "old\n"));
    ASSERT_EQ(chown(box_.Path(std::string(kConfig) + "/tint2").c_str(), kAlice, kAlice), 0);

    ASSERT_EQ(Run("alice"), 1);
    ExpectLinks();
    // A folder keeps its contents under the new name, while a plain file is deleted with no copy
    // kept.
    EXPECT_EQ(box_.ReadFile(std::string(kConfig) + "/openbox.halvermoot/rc.xml"), "mine\n");
    EXPECT_FALSE(box_.Exists(std::string(kConfig) + "/tint2.halvermoot"));
}

TEST_F(DesktopLinks, RefusesWithoutTouchingAnything) {
    struct Case {
        const char* what;
        const char* user;
    };
    // Each case stops at a different check: the name lookup, the null test, the uid limit of 999,
    // and the stat of the home, as alice is known here but her folder is never made.
    const Case cases[] = {
        {"unknown user", "nobody-here"},
        {"absent name", nullptr},
        {"system account", "svc"},
        {"no home", "alice"},
    };
    // With a home in place, only the uid can be the reason for refusing svc.
    MakeFolder("/home/svc", 999);
    for (const Case& c : cases) EXPECT_EQ(Run(c.user), 0) << c.what;
    EXPECT_FALSE(box_.Exists("/home/svc/.config"));
    EXPECT_FALSE(box_.Exists(kHome));
}

TEST_F(DesktopLinks, ConfigThatIsNoFolderFails) {
    // The home is valid here, so the refusal comes from the folder check on .config, before any
    // link is placed.
    MakeFolder(kHome, kAlice);
    ASSERT_TRUE(box_.WriteFile(kConfig, "not a folder\n"));
    EXPECT_EQ(Run("alice"), 0);
    EXPECT_EQ(box_.ReadFile(kConfig), "not a folder\n");
}

// A user who points ~/.config at a folder of root's must not make root
// remove, move or link anything there.
TEST_F(DesktopLinks, PlantedLinkLeadsRootNowhere) {
    MakeFolder(kHome, kAlice);
    // One entry of each kind: a file, which the helper would unlink, and a folder, which it would
    // rename.
    MakeFolder("/etc/victim/tint2", 0);
    ASSERT_TRUE(box_.WriteFile("/etc/victim/openbox", "system file\n"));
    ASSERT_EQ(symlink("/etc/victim", box_.Path(kConfig).c_str()), 0);
    // lchown changes the link and not the folder it leads to, so alice owns the link while
    // /etc/victim stays root's.
    ASSERT_EQ(lchown(box_.Path(kConfig).c_str(), kAlice, kAlice), 0);

    // stat follows the link and finds a folder, so .config is accepted. The unlink of openbox then
    // fails for want of alice's rights in /etc/victim, and the helper stops before tint2.
    EXPECT_EQ(Run("alice"), 0);
    EXPECT_EQ(box_.ReadFile("/etc/victim/openbox"), "system file\n");
    EXPECT_TRUE(fs::is_directory(box_.Path("/etc/victim/tint2")));
    EXPECT_FALSE(box_.Exists("/etc/victim/tint2.halvermoot"));
    EXPECT_EQ(box_.LinkTarget(kConfig), "/etc/victim");
}

}  // namespace
