// Root mounts onto a descriptor of the user's mount directory: opening it
// must refuse every path the user could have bent somewhere else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "temp_dir.h"
#include "usb/mount_dirs.h"

namespace fs = std::filesystem;

namespace {

// One way to change the user's folder between making the mount directory and opening it, with the
// expected outcome.
struct OpenCase {
    const char* what;
    // Runs once media/STICK exists; it gets the media folder's path.
    std::function<void(const std::string& media)> arrange;
    const char* dir;  // under media
    bool opens;
};

// Every case starts from a valid mount directory, so a refusal comes from what arrange or dir
// changed. Giving STICK to another user needs the right to chown, so that case needs root.
TEST(OpenUserMountDir, RefusesEveryBentPath) {
    const OpenCase cases[] = {
        {"the directory as made", [](const std::string&) {}, "STICK", true},
        {"the directory swapped for a link",
         [](const std::string& media) {
             fs::remove(media + "/STICK");
             fs::create_symlink("/etc", media + "/STICK");
         },
         "STICK", false},
        {"the media folder swapped for a link",
         [](const std::string& media) {
             fs::rename(media, media + "-old");
             // This STICK is a real directory of the same user, so only the refusal to follow the
             // media link can fail the open.
             fs::create_directories(media + "-elsewhere/STICK");
             fs::create_symlink(media + "-elsewhere", media);
         },
         "STICK", false},
        {"a directory of another user",
         [](const std::string& media) { ASSERT_EQ(chown((media + "/STICK").c_str(), 65534, 65534), 0); }, "STICK",
         false},
        {"a file instead of a directory",
         [](const std::string& media) {
             fs::remove(media + "/STICK");
             std::ofstream(media + "/STICK") << "x";
         },
         "STICK", false},
        {"a path below the media folder's own entries", [](const std::string&) {}, "STICK/deeper", false},
    };
    for (const OpenCase& c : cases) {
        // A fresh home for each case, since the arrangements rename and replace folders.
        TempDir home;
        // The test's own ids make the directories created below pass the owner check.
        UserAccount user{
            .name = "tester", .uid = geteuid(), .gid = getegid(), .home = home.Path(), .groups = {}, .shell = {}};
        const std::string media = user_media_path(user);
        fs::create_directories(media + "/STICK");
        c.arrange(media);
        int fd = open_user_mount_dir(user, media + "/" + c.dir);
        EXPECT_EQ(fd >= 0, c.opens) << c.what;
        if (fd >= 0) {
            // The kernel's link for the descriptor names the directory really opened, which a
            // non-negative number alone would not prove.
            EXPECT_EQ(fs::read_symlink("/proc/self/fd/" + std::to_string(fd)), media + "/STICK") << c.what;
            close(fd);
        }
    }
    TempDir home;
    UserAccount user{
        .name = "tester", .uid = geteuid(), .gid = getegid(), .home = home.Path(), .groups = {}, .shell = {}};
    EXPECT_LT(open_user_mount_dir(user, "/etc"), 0) << "a path outside the media folder";
}

}  // namespace
