// The link program's get_autologon_password: the lookup runs in the daemon's
// program (autologon_lookup_mode.h), so that this program loads no Qt.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "clientlib/autologon_password.h"
#include "link/autologon_lookup_mode.h"
#include "sys/run_program.h"

namespace {

// The client library's data folder and file (make_data_path(kAutoLogonsFile)).
constexpr const char* kAutoLogonsPath = "/var/opt/halvermoot/AutoLogons.xml";
constexpr const char* kDaemonProgramFile = "hvltsd";

}  // namespace

bool get_autologon_password(unsigned int device_number, const char* userName, unsigned int size, char* password,
                            int profile_index) {
    if (!userName || !password || size == 0) return false;
    // Most hosts have no profiles: no program runs for them.
    struct stat file {};
    if (stat(kAutoLogonsPath, &file) != 0) return false;

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    const pid_t child = start_program(program_beside_self(kDaemonProgramFile, HV_INSTALLED_DAEMON_PROGRAM),
                                      {kAutologonLookupArgument, std::to_string(device_number), std::to_string(size),
                                       std::to_string(profile_index), userName},
                                      out[1]);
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
    const ProgramEnd end = child > 0 ? wait_program(child) : ProgramEnd{};
    // A password must leave room for its terminator, as the library's does.
    const bool found = !end.signaled && end.status == 0 && length < size && memchr(got.data(), '\0', length) == nullptr;
    if (found) {
        memcpy(password, got.data(), length);
        password[length] = '\0';
    }
    explicit_bzero(got.data(), got.size());
    return found;
}
