/*
 * Starts the hv-sandbox runner, keeps it alive through a pipe, and gives tests ways into the
 * namespaces it made. The runner reports the host pid of the sandbox's init; files are then
 * reached through that pid's /proc root, and programs by forking a child that joins its
 * namespaces. A spawned program has a waiter process between it and the test: the waiter passes on
 * the exit status, while signals go straight to the program. Output arrives through non-blocking
 * pipes that are emptied whenever the Process is asked for its status or text.
 */
#include "sandbox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "build_tree.h"
#include "sandbox_setup.h"

namespace fs = std::filesystem;

namespace hvtest {
namespace {

// Reads errno, so call it directly after the call that failed.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + strerror(errno)); }

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Namespaces are entered in this order: the mount namespace last, because
// it changes the root that the other /proc paths are read from.
const char* const kNamespaces[] = {"ipc", "uts", "net", "pid", "mnt"};

}  // namespace

std::optional<SyslogRecord> parse_syslog_line(const std::string& line) {
    // "<PRI>[Mmm dd hh:mm:ss ]ident[[pid]]: text"
    size_t close = line.find('>');
    // The last test rejects "<>", which has no number between the brackets.
    if (line.empty() || line[0] != '<' || close == std::string::npos || close == 1) return std::nullopt;
    SyslogRecord record;
    record.raw = line;
    int priority = 0;
    if (sscanf(line.c_str(), "<%d>", &priority) != 1) return std::nullopt;
    // The low three bits are the severity and the rest the facility: <30> gives facility 3 and
    // severity 6.
    record.facility = priority >> 3;
    record.severity = priority & 7;
    std::string rest = line.substr(close + 1);
    // The time stamp is optional and recognised by its separators alone. "Jan  2 03:04:05 " is 16
    // characters with separators at 3, 6, 9, 12 and 15; it must go first, or its colons would be
    // taken for the one that ends the tag.
    if (rest.size() > 16 && rest[3] == ' ' && rest[6] == ' ' && rest[9] == ':' && rest[12] == ':' && rest[15] == ' ') {
        rest.erase(0, 16);
    }
    size_t colon = rest.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string tag = rest.substr(0, colon);
    // "name[12]" becomes ident "name" and pid 12; without a bracket the record's pid is left as it
    // was initialised.
    if (size_t bracket = tag.find('['); bracket != std::string::npos) {
        record.pid = atoi(tag.c_str() + bracket + 1);
        tag.erase(bracket);
    }
    record.ident = tag;
    size_t text = colon + 1;
    // Drops one space only, so further indentation stays part of the message.
    if (text < rest.size() && rest[text] == ' ') ++text;
    record.message = rest.substr(text);
    return record;
}

// Tests the condition before the clock, so a zero timeout still gives it one try. The condition
// runs about every 20 ms and may itself take time, so the call can last longer than the timeout.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

// Searches the build tree once per name and remembers the path; the lock covers the search too, so
// concurrent callers do not repeat it. A name that was not found is not remembered and is searched
// for again.
std::string Binary(const std::string& target) {
    static std::mutex mutex;
    static std::map<std::string, std::string> found;
    std::lock_guard lock(mutex);
    if (auto it = found.find(target); it != found.end()) return it->second;
    for (const auto& entry : fs::recursive_directory_iterator(hvtest::BuildTreePath(HV_BUILD_DIR))) {
        if (entry.is_regular_file() && entry.path().filename() == target &&
            (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none) {
            return found[target] = entry.path().string();
        }
    }
    throw std::runtime_error("no built program named " + target);
}

// ---- Process ----

Process::Process(Process&& other) noexcept { *this = std::move(other); }

// Swaps rather than copies, so each descriptor and pid keeps a single owner. A process held here
// before the assignment moves to `other` and is ended by its destructor.
Process& Process::operator=(Process&& other) noexcept {
    std::swap(waiter_, other.waiter_);
    std::swap(target_, other.target_);
    std::swap(out_fd_, other.out_fd_);
    std::swap(err_fd_, other.err_fd_);
    std::swap(out_, other.out_);
    std::swap(err_, other.err_);
    std::swap(status_, other.status_);
    return *this;
}

Process::~Process() {
    // Killing the program lets the waiter finish, and Wait then reaps the waiter so that no zombie
    // is left.
    if (waiter_ > 0 && !status_) {
        Signal(SIGKILL);
        Wait(5s);
    }
    for (int fd : {out_fd_, err_fd_}) {
        if (fd >= 0) close(fd);
    }
}

void Process::Signal(int sig) const {
    // Goes to the program, not to the waiter, which must live on to report the result: after
    // SIGKILL it exits with 128 + 9 = 137. Once the status is known the pid may belong to another
    // process, hence the second test.
    if (target_ > 0 && !status_) kill(target_, sig);
}

void Process::Drain() {
    char buffer[4096];
    for (auto [fd, text] : {std::pair{out_fd_, &out_}, std::pair{err_fd_, &err_}}) {
        if (fd < 0) continue;
        // Stops at end of file and also when the pipe is empty for now, since the descriptors are
        // non-blocking.
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text->append(buffer, static_cast<size_t>(n));
    }
}

// Polls every 10 ms until the waiter ends or the timeout passes, and answers nullopt if it is
// still running. The status is stored, because a process can be reaped only once; later calls
// return it at once.
std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Emptying the pipes on each round keeps a program with much output from blocking on a
        // full pipe and never ending.
        Drain();
        int status = 0;
        pid_t result = waitpid(waiter_, &status, WNOHANG);
        if (result == waiter_) {
            // Picks up what was written between the drain above and the exit.
            Drain();
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (result < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

std::string Process::Stdout() {
    Drain();
    return out_;
}

std::string Process::Stderr() {
    Drain();
    return err_;
}

// ---- Sandbox ----

Sandbox::Sandbox(const SandboxOptions& options) {
    int hold[2], ready[2];
    // With O_CLOEXEC the runner does not keep its own copy of the write end of `hold`; otherwise
    // closing ours would never show up as end of file on its standard input.
    if (pipe2(hold, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) fail("pipes for the sandbox");
    // The build and source trees stay visible wherever they are (CI may
    // clone under /tmp, which the sandbox replaces).
    std::vector<std::string> args = {"hv-sandbox",
                                     "--policy-dir",
                                     hvtest::BuildTreePath(HV_DBUS_POLICY_DIR),
                                     "--keep",
                                     hvtest::BuildTreePath(HV_BUILD_DIR),
                                     "--keep",
                                     hvtest::BuildTreePath(HV_SOURCE_DIR),
                                     "--ready-fd",
                                     "3"};
    if (!options.sys_tree.empty()) {
        args.push_back("--sys");
        args.push_back(options.sys_tree);
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Before the fork: the child of a threaded test must not allocate.
    const std::string runner = hvtest::BuildTreePath(HV_SANDBOX_RUNNER);
    runner_ = fork();
    if (runner_ < 0) fail("fork hv-sandbox");
    if (runner_ == 0) {
        // Standard input is set first, because hold[0] may itself be descriptor 3, which the next
        // call overwrites.
        dup2(hold[0], 0);
        dup2(ready[1], 3);
        execv(runner.c_str(), argv.data());
        _exit(127);
    }
    close(hold[0]);
    // With our copy of the write end gone, a runner that dies early gives end of file below
    // instead of a full wait.
    close(ready[1]);
    hold_fd_ = hold[1];
    pollfd waiting{ready[0], POLLIN, 0};
    // Reads byte by byte up to the newline. The 20 seconds apply to each byte, not to the whole
    // line; a timeout or end of file leaves the line short, and the parse below fails.
    std::string line;
    char c;
    while (line.size() < 64 && poll(&waiting, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') line += c;
    close(ready[0]);
    if (sscanf(line.c_str(), "ready %d", &init_) != 1) {
        // Tests that cannot have their sandbox must fail, never pass quietly.
        throw std::runtime_error("the sandbox did not start (are namespaces allowed here?)");
    }
}

Sandbox::~Sandbox() {
    if (hold_fd_ >= 0) close(hold_fd_);  // the sandbox's init ends, and everything in it
    if (runner_ > 0) {
        // The runner exits after its init has ended. If that takes over 5 seconds both are killed,
        // as killing the runner alone would leave the init running; the death of a PID namespace's
        // init ends the processes in it.
        if (!wait_until([this] { return waitpid(runner_, nullptr, WNOHANG) == runner_; }, 5s)) {
            kill(runner_, SIGKILL);
            if (init_ > 0) kill(init_, SIGKILL);
            waitpid(runner_, nullptr, 0);
        }
    }
}

// `inside` must begin with a slash, as it is appended directly to the root link.
std::string Sandbox::Path(const std::string& inside) const {
    return "/proc/" + std::to_string(init_) + "/root" + inside;
}

// Answers an empty string for a file that cannot be opened, and what was read so far after a read
// error.
std::string Sandbox::ReadFile(const std::string& inside) const {
    // Read by descriptor: a /proc file of a process that ends while it is
    // read fails with ESRCH, which a stream would throw from.
    std::string text;
    const int fd = open(Path(inside).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}

std::string Sandbox::LinkTarget(const std::string& inside) const {
    std::error_code error;
    return fs::read_symlink(Path(inside), error).string();
}

bool Sandbox::Exists(const std::string& inside) const {
    std::error_code error;
    // Looks at a link itself, so a dangling one counts as existing.
    return fs::exists(fs::symlink_status(Path(inside), error));
}

bool Sandbox::WriteFile(const std::string& inside, const std::string& text) const {
    const fs::path target = Path(inside);
    std::error_code error;
    // The error is not checked here: without the folder the stream fails to open, and the result
    // is false.
    fs::create_directories(target.parent_path(), error);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// Changes the calling process for good, and a failure halfway leaves it partly joined. Both
// callers therefore run it in a fresh child that exits with 126 on failure.
bool Sandbox::Enter() const {
    // Every namespace is opened before the first is joined: once in the
    // sandbox's mount namespace, its /proc no longer shows our init.
    std::vector<int> ns_fds;
    for (const char* name : kNamespaces) {
        std::string path = "/proc/" + std::to_string(init_) + "/ns/" + name;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        ns_fds.push_back(fd);
    }
    bool joined = ns_fds.size() == std::size(kNamespaces);
    for (int fd : ns_fds) {
        // After one failure no further namespace is joined, but the loop goes on to close the
        // remaining descriptors.
        joined = joined && setns(fd, 0) == 0;
        close(fd);
    }
    return joined;
}

// Returns 0 in a process inside the sandbox and the middle process's pid in the caller. Waiting
// for that pid yields the inner exit status, or 128 plus the signal number.
pid_t Sandbox::Fork() const {
    pid_t child = fork();
    if (child != 0) return child;
    if (!Enter()) _exit(126);
    // The PID namespace holds only children of the process that joined it,
    // and that process can start no threads: the test's code runs one below.
    pid_t inner = fork();
    if (inner == 0) return 0;
    int status = 0;
    while (inner > 0 && waitpid(inner, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(inner < 0 ? 126 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

Process Sandbox::Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    int out[2], err[2], report[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0) {
        fail("pipes for a program");
    }
    // Joining the mount namespace moves the process to that namespace's root, so the folder is
    // noted here and entered again by the program.
    std::string cwd = fs::current_path();

    pid_t waiter = fork();
    if (waiter < 0) fail("fork");
    if (waiter == 0) {
        if (!Enter()) _exit(126);
        // Entering the PID namespace takes effect for our children only.
        pid_t program = fork();
        if (program == 0) {
            if (chdir(cwd.c_str()) != 0 && chdir("/") != 0) _exit(126);
            if (options.capture_output) {
                dup2(out[1], 1);
                dup2(err[1], 2);
            }
            int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, 0);
            if (options.uid != 0 || options.gid != 0) {
                // The user id goes last, because after giving it up the process may no longer
                // change its groups.
                if (setgroups(0, nullptr) != 0 || setgid(options.gid) != 0 || setuid(options.uid) != 0) _exit(126);
            }
            for (const std::string& entry : options.env) putenv(const_cast<char*>(entry.c_str()));
            std::vector<char*> args;
            for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        // The waiter itself stays in the host's PID namespace, so fork gave it the host pid, which
        // the test can signal.
        int pid = program;
        if (write(report[1], &pid, sizeof pid) != sizeof pid) _exit(126);
        int status = 0;
        while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    close(out[1]);
    close(err[1]);
    close(report[1]);
    int program = -1;
    // Blocks until the pid arrives. If the waiter exits before writing, end of file leaves -1, and
    // Signal then does nothing.
    if (read(report[0], &program, sizeof program) != sizeof program) program = -1;
    close(report[0]);

    Process process;
    process.waiter_ = waiter;
    process.target_ = program;
    process.out_fd_ = out[0];
    process.err_fd_ = err[0];
    // Affects the reading ends only; the program's own writes still block as usual.
    set_nonblocking(out[0]);
    set_nonblocking(err[0]);
    return process;
}

// Returns only once the program has ended; a timeout kills it and throws. A non-zero exit is not
// an error here, so callers check it with Wait(0ms), which returns the stored status.
Process Sandbox::Run(const std::vector<std::string>& argv, const SpawnOptions& options,
                     std::chrono::milliseconds timeout) {
    Process process = Spawn(argv, options);
    if (!process.Wait(timeout)) {
        process.Signal(SIGKILL);
        throw std::runtime_error("timed out: " + argv[0]);
    }
    return process;
}

// Reads the capture from its start on each call and skips lines that do not parse.
std::vector<SyslogRecord> Sandbox::Log() const {
    std::vector<SyslogRecord> records;
    std::ifstream in(Path(sandbox::kSyslogFile));
    for (std::string line; std::getline(in, line);) {
        if (auto record = parse_syslog_line(line)) records.push_back(*record);
    }
    return records;
}

bool Sandbox::WaitForLog(const std::function<bool(const SyslogRecord&)>& match,
                         std::chrono::milliseconds timeout) const {
    return wait_until(
        [&] {
            // Earlier records count as well, so a match logged before the call ends the wait at
            // once.
            for (const SyslogRecord& record : Log()) {
                if (match(record)) return true;
            }
            return false;
        },
        timeout);
}

int Sandbox::ConnectTcp(unsigned short port, const char* from) const {
    int result = -1;
    std::string ns = "/proc/" + std::to_string(init_) + "/ns/net";
    // setns changes only the calling thread's network namespace.
    std::thread worker([&] {
        int ns_fd = open(ns.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns_fd < 0 || setns(ns_fd, CLONE_NEWNET) != 0) return;
        close(ns_fd);
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
            bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            close(fd);
            return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            result = fd;
        } else {
            close(fd);
        }
    });
    worker.join();
    return result;
}

std::optional<std::string> Sandbox::NameOwner(const std::string& name) {
    Process p = Run({"dbus-send", "--system", "--print-reply=literal", "--dest=org.freedesktop.DBus",
                     "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner", "string:" + name});
    if (p.Wait(0ms) != 0) return std::nullopt;
    std::string owner = p.Stdout();
    // Trims the padding around the printed reply, so "   :1.5\n" becomes ":1.5".
    owner.erase(0, owner.find_first_not_of(" \n"));
    owner.erase(owner.find_last_not_of(" \n") + 1);
    return owner;
}

// The number is the one the bus sees, counted in the sandbox's PID namespace: it fits paths such
// as "/proc/<pid>" given to Path, not a kill from the test process.
std::optional<int> Sandbox::NamePid(const std::string& name) {
    Process p = Run({"dbus-send", "--system", "--print-reply=literal", "--dest=org.freedesktop.DBus",
                     "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name});
    if (p.Wait(0ms) != 0) return std::nullopt;
    unsigned pid = 0;
    if (sscanf(p.Stdout().c_str(), " uint32 %u", &pid) != 1) return std::nullopt;
    return static_cast<int>(pid);
}

}  // namespace hvtest
