// Test library: runs the real programs inside a private sandbox (see
// hv-sandbox) and lets a test act on it from outside.
//
//   hvtest::Sandbox box;                        // namespaces, bus, syslog capture
//   auto daemon = box.Spawn({hvtest::Binary("hvltsd"), "-d"});
//   box.WaitForLog([](auto& r) { return r.ident == "hvltsd"; });
//   ...                                         // the destructor ends everything
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hvtest {

using namespace std::chrono_literals;

// One line of the captured system log.
struct SyslogRecord {
    int facility = -1;  // LOG_LOCAL7 >> 3 == 23
    int severity = -1;  // LOG_WARNING == 4
    std::string ident;
    int pid = 0;
    std::string message;
    std::string raw;
};
std::optional<SyslogRecord> parse_syslog_line(const std::string& line);

struct SpawnOptions {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<std::string> env;  // "NAME=value" added to the environment
    bool capture_output = true;    // stdout and stderr into pipes
};

// A program started inside the sandbox.
class Process {
public:
    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    ~Process();

    pid_t HostPid() const { return target_; }
    // Waits at most `timeout`; the exit code (128 + signal when killed), or
    // nullopt on time-out.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    void Signal(int sig) const;
    // Everything the program wrote so far (call after Wait for all of it).
    std::string Stdout();
    std::string Stderr();

private:
    friend class Sandbox;
    void Drain();
    pid_t waiter_ = -1;  // our child, which waits for the program and passes its status on
    pid_t target_ = -1;  // the program itself (host pid)
    int out_fd_ = -1, err_fd_ = -1;
    std::string out_, err_;
    std::optional<int> status_;
};

struct SandboxOptions {
    // A host folder bound over "/sys" (a made-up sysfs tree); empty keeps
    // the host's.
    std::string sys_tree;
};

class Sandbox {
public:
    Sandbox() : Sandbox(SandboxOptions{}) {}
    explicit Sandbox(const SandboxOptions& options);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    pid_t InitPid() const { return init_; }
    // The host path of a path inside the sandbox.
    std::string Path(const std::string& inside) const;
    // The contents of a file inside the sandbox; empty when it cannot be read.
    std::string ReadFile(const std::string& inside) const;
    // Writes `text` as the whole file inside the sandbox, making its folders
    // first; false when it cannot be written.
    bool WriteFile(const std::string& inside, const std::string& text) const;
    // The target of a link inside the sandbox; empty when it is no link.
    std::string LinkTarget(const std::string& inside) const;
    // Whether anything, a dangling link too, stands at the path inside.
    bool Exists(const std::string& inside) const;

    // Forks a child of the test inside the sandbox's namespaces, so code of
    // the test runs there as the programs do: 0 in the child, its pid in the
    // caller, -1 on failure. The child ends with _exit.
    pid_t Fork() const;

    Process Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});
    // Spawns, waits and returns the finished process (fails the test on time-out).
    Process Run(const std::vector<std::string>& argv, const SpawnOptions& options = {},
                std::chrono::milliseconds timeout = 20s);

    std::vector<SyslogRecord> Log() const;
    bool WaitForLog(const std::function<bool(const SyslogRecord&)>& match,
                    std::chrono::milliseconds timeout = 10s) const;

    // A TCP connection from inside the sandbox's network to 127.0.0.1:port,
    // from the loopback address `from` (another 127.x.y.z stands for another
    // host); -1 on failure.
    int ConnectTcp(unsigned short port, const char* from = "127.0.0.1") const;

    // Helpers on the private system bus (through dbus-send inside the sandbox).
    std::optional<std::string> NameOwner(const std::string& name);
    std::optional<int> NamePid(const std::string& name);

private:
    // Joins the calling (single-threaded, freshly forked) process to the
    // sandbox's namespaces; false when one cannot be joined.
    bool Enter() const;

    pid_t runner_ = -1;
    pid_t init_ = -1;
    int hold_fd_ = -1;
};

// Polls `condition` until true or time-out.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Path of a built program of the project, by target name.
std::string Binary(const std::string& target);

}  // namespace hvtest
