/*
 * Starts the device programs with argument vectors built from the configured paths, and blocks
 * until they have ended. Most calls hand straight over to run_program; ListServers also captures
 * output through a pipe, and RunClient passes the exit status back for the caller to judge.
 */
#include "shell_programs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "shell_rules.h"

namespace hvdevshell {

void ShellPrograms::ShowPicture(int head, std::string_view picture) const {
    run_program(paths_.splash, {paths_.dev + "fb" + std::to_string(head), "30", paths_.logo, "55",
                                paths_.pictures + std::string(picture)});
}

void ShellPrograms::SetMode(uint32_t width, uint32_t height, uint32_t depth) const {
    run_program(paths_.setmode, {std::to_string(width) + "x" + std::to_string(height) + "-" + std::to_string(depth)});
}

bool ShellPrograms::RunGui() const {
    // The GUI is started without waiting, so the poller runs beside it; the GUI is reaped after
    // the poller has returned, so this method lasts as long as the longer of the two.
    const pid_t gui = start_program(paths_.application, {});
    run_program(paths_.ippoll, {});
    return !wait_program(gui).signaled;
}

std::optional<std::vector<std::string>> ShellPrograms::ListServers(const std::vector<std::string>& servers) const {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = start_program(paths_.refreshts, servers, fds[1]);
    // The parent's copy of the write end must go before reading, or read would never report the
    // end of the output.
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    // An interrupted read is tried again; end of output or another error ends the loop.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) out.append(buffer, std::size_t(n));
    close(fds[0]);
    // Waiting comes after draining the pipe: a child blocked on a full pipe would never exit.
    wait_program(child);
    std::vector<std::string> lines;
    // Empty lines are kept so that positions still match the servers: with three servers, "a", an
    // empty line and "b" give three entries. Extra lines are dropped.
    for (std::size_t start = 0; start < out.size() && lines.size() < servers.size();) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        lines.push_back(trim_line(std::string_view(out).substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

ProgramEnd ShellPrograms::RunClient(int head, const std::string& server) const {
    const pid_t child = start_program(paths_.runwyx, {std::to_string(head), server});
    if (child < 0) return ProgramEnd{.signaled = false, .status = EXIT_FAILURE};
    return wait_program(child);
}

}  // namespace hvdevshell
