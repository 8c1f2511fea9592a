/*
 * Drives hvdm from outside its private sandbox: files, processes and log records are examined
 * through box_, while bus calls are made by dbus-send and signals are collected by a watcher
 * process, both run inside it. A test installs modules and configuration first, then starts the
 * daemon, then the watcher, and only then asks for displays, since a signal sent before the
 * subscription is not delivered later. The watcher's growing output is the shared record that the
 * signal checks search.
 */
#include "dm_sandbox.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace hvdm_test {

namespace {
constexpr const char* kObjectPath = "/com/Halvermoot/DisplayManager";
}  // namespace

void DmSandboxTest::InstallModule(const std::string& built_file, const std::string& name) {
    InstallModuleAt(built_file, "/usr/lib/sdm/module_" + name + ".so");
}

void DmSandboxTest::InstallModuleAt(const std::string& built_file, const std::string& inside_path) {
    hvtest::install_built_file(box_, built_file, inside_path);
}

void DmSandboxTest::WriteFile(const std::string& inside, const std::string& text) { box_.WriteFile(inside, text); }

std::string DmSandboxTest::ReadFile(const std::string& inside) const { return box_.ReadFile(inside); }

bool DmSandboxTest::Exists(const std::string& inside) const { return access(box_.Path(inside).c_str(), F_OK) == 0; }

int DmSandboxTest::DaemonPid() const { return hvdm_pid(box_); }

// EXPECT is used because ASSERT cannot return from a function with a result; the Process is handed
// back even when the wait fails.
Process DmSandboxTest::StartDaemon() {
    Process daemon = spawn_hvdm(box_);
    EXPECT_TRUE(wait_for_hvdm(box_)) << daemon.Stderr();
    return daemon;
}

void DmSandboxTest::WatchSignals() {
    watcher_ = box_.Spawn({Binary("dm_signal_watch")});
    EXPECT_TRUE(wait_until([&] { return watcher_->Stdout().find("ready\n") != std::string::npos; }, 10s))
        << watcher_->Stderr();
}

// WatchSignals must have run, since watcher_ is dereferenced. The leading newline makes the match
// start at a line's beginning, and "ready" supplies it for the first signal. The whole output is
// searched each time, so a signal that came earlier satisfies the wait at once; repeats need
// SignalCount.
bool DmSandboxTest::SawSignal(const std::string& member, const std::string& display_id,
                              std::chrono::milliseconds timeout) {
    std::string line = "\n" + member + " " + display_id + "\n";
    return wait_until([&] { return watcher_->Stdout().find(line) != std::string::npos; }, timeout);
}

int DmSandboxTest::SignalCount(const std::string& member, const std::string& display_id) {
    const std::string text = "\n" + watcher_->Stdout();
    const std::string line = "\n" + member + " " + display_id + "\n";
    int count = 0;
    // The search resumes on the match's final newline, not after it, because that newline also
    // opens the next line. Two equal lines in a row thus count as 2; stepping by the full size
    // would count 1.
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size() - 1)) ++count;
    return count;
}

CallResult DmSandboxTest::Call(const std::string& member, const std::vector<std::string>& strings,
                               const SpawnOptions& options) {
    std::vector<std::string> argv = {"dbus-send",
                                     "--system",
                                     "--print-reply=literal",
                                     std::string("--dest=") + kDisplayManagerBusName,
                                     kObjectPath,
                                     std::string(kDisplayManagerBusName) + "." + member};
    // Each argument is sent as a D-Bus string; an empty one becomes "string:", which still fills
    // its place in the signature.
    for (const std::string& s : strings) argv.push_back("string:" + s);
    Process p = box_.Run(argv, options);
    CallResult result;
    // Without an exit status the result is -1, so Ok() is false.
    result.status = p.Wait(0ms).value_or(-1);
    result.out = p.Stdout();
    result.err = p.Stderr();
    return result;
}

std::optional<std::string> DmSandboxTest::StartDisplay(const std::string& device, const std::string& mode) {
    CallResult r = Call("StartDisplay", {device, "P-" + device, device, mode});
    if (!r.Ok()) return std::nullopt;
    std::string id = r.out;
    // The literal reply is padded, so "   :100\n" is cut to ":100". A reply of blanks alone gives
    // an empty string, not nullopt.
    id.erase(0, id.find_first_not_of(" \n"));
    id.erase(id.find_last_not_of(" \n") + 1);
    return id;
}

CallResult DmSandboxTest::StopDisplay(const std::string& display_id) { return Call("StopDisplay", {display_id}); }

// The kernel lists children per thread, and this reads the main thread's list, so processes forked
// by another thread of the parent do not appear.
std::vector<int> DmSandboxTest::ChildrenOf(int parent) const {
    std::vector<int> children;
    std::istringstream list(
        ReadFile("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children"));
    for (int pid; list >> pid;) children.push_back(pid);
    return children;
}

// A process that ended but was not yet collected by its parent still has this entry and counts as
// existing.
bool DmSandboxTest::ProcessExists(int pid) const { return Exists("/proc/" + std::to_string(pid) + "/stat"); }

bool DmSandboxTest::Logged(const std::string& message, int severity) {
    // The message must match in full. LOG_LOCAL7 is defined already shifted by the three severity
    // bits, so it is shifted back to compare with the record's bare facility number.
    return box_.WaitForLog([&](const SyslogRecord& r) {
        return r.ident == "Display Manager" && r.message == message && r.severity == severity &&
               r.facility == (LOG_LOCAL7 >> 3);
    });
}

std::vector<std::string> DmSandboxTest::ProcessNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(box_.Path("/proc"))) {
        std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string name = ReadFile("/proc/" + pid + "/comm");
        // A process can end between the listing and the read, so an empty name is skipped.
        if (!name.empty()) names.push_back(name.substr(0, name.find('\n')));
    }
    return names;
}

}  // namespace hvdm_test
