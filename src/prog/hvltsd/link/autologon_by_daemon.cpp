// The link program's get_autologon_password: the lookup runs in the daemon's
// program (autologon_lookup_mode.h), so that this program loads no Qt.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "clientlib/autologon_password.h"
#include "link/autologon_lookup_mode.h"

namespace {

// The client library's data folder and file (make_data_path(kAutoLogonsFile)).
constexpr const char* kAutoLogonsPath = "/var/opt/halvermoot/AutoLogons.xml";
constexpr const char* kDaemonProgramFile = "hvltsd";

// Beside this program (the build tree), else where the daemon is installed.
std::string daemon_program() {
    char own[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", own, sizeof own - 1);
    if (length > 0) {
        const std::string path(own, static_cast<size_t>(length));
        const std::string beside = path.substr(0, path.rfind('/') + 1) + kDaemonProgramFile;
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return HV_INSTALLED_DAEMON_PROGRAM;
}

}  // namespace

bool get_autologon_password(unsigned int device_number, const char* userName, unsigned int size, char* password,
                            int profile_index) {
    if (!userName || !password || size == 0) return false;
    // Most hosts have no profiles: no program runs for them.
    struct stat file {};
    if (stat(kAutoLogonsPath, &file) != 0) return false;

    const std::string program = daemon_program();
    std::string number = std::to_string(device_number), room = std::to_string(size),
                profile = std::to_string(profile_index);
    std::string user = userName;
    char* argv[] = {const_cast<char*>(kDaemonProgramFile),
                    const_cast<char*>(kAutologonLookupArgument),
                    number.data(),
                    room.data(),
                    profile.data(),
                    user.data(),
                    nullptr};
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls: the link may have threads.
        if (dup2(out[1], STDOUT_FILENO) != STDOUT_FILENO) _exit(127);
        execv(program.c_str(), argv);
        _exit(127);
    }
    close(out[1]);
    std::vector<char> got(size, '\0');
    size_t length = 0;
    while (child > 0 && length < got.size()) {
        const ssize_t n = read(out[0], got.data() + length, got.size() - length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        length += static_cast<size_t>(n);
    }
    close(out[0]);
    int status = 0;
    pid_t reaped = -1;
    do {
        reaped = child > 0 ? waitpid(child, &status, 0) : -1;
    } while (reaped < 0 && errno == EINTR);
    // A password must leave room for its terminator, as the library's does.
    const bool found = reaped == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && length < size &&
                       memchr(got.data(), '\0', length) == nullptr;
    if (found) {
        memcpy(password, got.data(), length);
        password[length] = '\0';
    }
    explicit_bzero(got.data(), got.size());
    return found;
}
