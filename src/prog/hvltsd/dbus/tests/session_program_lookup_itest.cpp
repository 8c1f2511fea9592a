// session_program_lookup against the real hvltsd in a sandbox, called from
// a child inside it as the kiosk module would call it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "rpc_proxy.h"
#include "session_program_lookup.h"
#include "terminal_server_fixture.h"

using namespace hvtest;

namespace {

// Runs session_program_lookup in a forked child inside the sandbox and passes the path it found
// back through a pipe. Lookup() turns a refused lookup, a short write and a child that died alike
// into nullopt, so a test compares with either a path or nullopt. The `bus` argument changes the
// bus address in the child only, leaving the test's own environment alone.
class ProgramLookup : public TerminalServerFixture {
protected:
    // The path found for `screen`, or nullopt when the lookup says false.
    std::optional<std::string> Lookup(const char* screen, size_t size = 520, const char* bus = nullptr) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return std::nullopt;
        const pid_t child = box_.Fork();
        if (child == 0) {
            close(pipe_fds[0]);
            if (bus != nullptr) setenv("DBUS_SYSTEM_BUS_ADDRESS", bus, 1);
            // Filled with 0x7f, so a missing terminator would show up as extra bytes after the
            // path.
            std::string out(size, '\x7f');
            RPCClient client;
            if (!session_program_lookup(client, screen, out.data(), size)) _exit(1);
            const std::string path(out.c_str());
            _exit(write(pipe_fds[1], path.data(), path.size()) == static_cast<ssize_t>(path.size()) ? 0 : 2);
        }
        // The parent's copy of the write end must go, or the read loop below would never see end
        // of file.
        close(pipe_fds[1]);
        std::string path;
        char buffer[600];
        ssize_t n;
        while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) path.append(buffer, static_cast<size_t>(n));
        close(pipe_fds[0]);
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return std::nullopt;
        }
        return path;
    }
};

TEST_F(ProgramLookup, ExecutableProgramOfTheSessionIsFound) {
    MakeSession("/bin/sh");
    EXPECT_EQ(Lookup(":12.0"), "/bin/sh");
    EXPECT_EQ(Lookup(":12.0", 8), "/bin/sh");  // exactly fits with its terminator
    EXPECT_EQ(Lookup(":12.0", 7), std::nullopt);
    EXPECT_EQ(Lookup(":3.0"), std::nullopt);  // no session there
    EXPECT_EQ(Lookup(nullptr), std::nullopt);
}

TEST_F(ProgramLookup, ProgramThatCannotRunIsRefused) {
    MakeSession("/etc/passwd");
    EXPECT_EQ(Lookup(":12.0"), std::nullopt);
}

TEST_F(ProgramLookup, NoDaemonOrNoBusMeansNoProgram) {
    MakeSession("/bin/sh");
    // The daemon is still running here, so only the unreachable bus address can make this lookup
    // fail.
    EXPECT_EQ(Lookup(":12.0", 520, "unix:path=/run/no-such-bus"), std::nullopt);
    daemon_.Signal(SIGTERM);
    ASSERT_TRUE(daemon_.Wait(20s));
    EXPECT_EQ(Lookup(":12.0"), std::nullopt);
}

}  // namespace
