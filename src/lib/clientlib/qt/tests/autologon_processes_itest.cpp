// The daemon's lookup and the console's writer are different processes:
// a lookup while another process rewrites "AutoLogons.xml" finds the old or
// the new password, never half a file. On the real data path inside a
// private mount namespace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "autologon_records.h"
#include "clientlib/autologon_password.h"
#include "clientlib/qt/autologon_lookup.h"
#include "clientlib/qt/data_path.h"
#include "private_folders.h"

namespace {

constexpr std::uint32_t kSerial = 4711;
constexpr int kRewrites = 150;
constexpr int kMaxLookups = 20000;
// Passwords of different lengths, so that a mixture shows.
const char* const kPasswords[] = {"short", "a-much-longer-password"};

// Many devices, so that a write takes long enough to be caught in the middle.
bool write_version(int version) {
    std::vector<device_info::DevPtr> records;
    for (int i = 0; i < 60; ++i) {
        const bool ours = i == 30;
        const std::string serial = std::to_string(ours ? kSerial : 9000 + i) + " X";
        records.push_back(autologon_records::device(autologon_records::kOlderModel, serial,
                                                    "device" + std::to_string(i),
                                                    {{"alice", ours ? kPasswords[version] : "other"}}));
    }
    std::vector<KeldDev*> plain;
    for (auto& record : records) plain.push_back(record.get());
    return autologon_records::save(plain, make_data_path(kAutoLogonsFile).toStdString());
}

pid_t start(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    return child;
}

int exit_code(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(AutologonAcrossProcesses, ALookupNeverSeesHalfAFile) {
    ASSERT_EQ(enter_private_folders({"/var"}), "") << "a private mount namespace is needed";
    ASSERT_EQ(mkdir("/var/opt", 0755), 0);
    ASSERT_TRUE(write_version(0));

    int writing[2];
    ASSERT_EQ(pipe(writing), 0);
    const pid_t writer = start([&] {
        close(writing[0]);
        for (int i = 1; i <= kRewrites; ++i) {
            if (!write_version(i % 2)) return 1;
        }
        return 0;  // the pipe closes: the reader stops
    });
    close(writing[1]);
    const pid_t reader = start([&] {
        fcntl(writing[0], F_SETFL, O_NONBLOCK);
        int lookups = 0;
        for (char byte; lookups < kMaxLookups && read(writing[0], &byte, 1) != 0; ++lookups) {
            std::array<char, 30> password{};
            if (!get_autologon_password(kSerial, "alice", password.size(), password.data(), -1)) return 1;
            if (std::strcmp(password.data(), kPasswords[0]) != 0 && std::strcmp(password.data(), kPasswords[1]) != 0)
                return 2;
        }
        return lookups > 0 ? 0 : 3;
    });
    close(writing[0]);
    EXPECT_EQ(exit_code(writer), 0);
    EXPECT_EQ(exit_code(reader), 0) << "1: not found, 2: a wrong password, 3: no lookup";
}

}  // namespace
