// Opening paths beneath the boot folder, with the kernel's resolution and
// with the walk kept for kernels without it: both open the same files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "boot_folder.h"
#include "temp_dir.h"

namespace {

using OpenBeneath = int (*)(int, const std::string&, int);

// The bytes of the regular file the path opens; none for anything else.
std::optional<std::string> regular_contents(OpenBeneath open_path, int dir_fd, const std::string& path) {
    const int fd = open_path(dir_fd, path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> contents;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[64];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        contents = std::string(buffer, static_cast<size_t>(std::max<ssize_t>(got, 0)));
    }
    close(fd);
    return contents;
}

TEST(BootFolderTest, PathsOpenOnlyFilesBeneathTheFolderWithoutLinks) {
    TempDir top;
    const std::string folder = top.File("boot");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
    write_text(top.File("outside.bin"), "outside");
    write_text(folder + "/file.bin", "file");
    write_text(folder + "/sub/deep.bin", "deep");
    ASSERT_EQ(symlink("file.bin", (folder + "/to-file").c_str()), 0);
    ASSERT_EQ(symlink("sub", (folder + "/to-sub").c_str()), 0);
    ASSERT_EQ(symlink("../file.bin", (folder + "/sub/up").c_str()), 0);
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);

    struct Case {
        std::string path;
        std::optional<std::string> contents;
    };
    const Case cases[] = {
        {"file.bin", "file"},
        {"sub/deep.bin", "deep"},
        {"sub/../file.bin", "file"},
        {"./sub//./deep.bin", "deep"},
        {"../outside.bin", std::nullopt},
        {"sub/../../outside.bin", std::nullopt},
        {"../boot/file.bin", std::nullopt},  // leaves the folder on the way
        {folder + "/file.bin", std::nullopt},
        {"to-file", std::nullopt},
        {"to-sub/deep.bin", std::nullopt},
        {"sub/up", std::nullopt},
        {"fifo", std::nullopt},  // opened at once, and not a regular file
        {"sub", std::nullopt},
        {"sub/..", std::nullopt},
        {"missing", std::nullopt},
        {"", std::nullopt},
    };
    const int dir_fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir_fd, 0);
    for (const auto& [name, open_path] :
         {std::pair{"openat2", &open_beneath}, std::pair{"walk", &open_beneath_by_walk}}) {
        for (const Case& c : cases)
            EXPECT_EQ(regular_contents(open_path, dir_fd, c.path), c.contents) << name << " " << c.path;
    }
    close(dir_fd);
}

}  // namespace
