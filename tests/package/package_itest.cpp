// The suite as an administrator installs it: the Debian package built from
// this build folder, installed with dpkg into a sandbox whose /usr, /etc and
// /var are layers of their own, the distribution's own system bus reading
// the installed policies, hvdm and hvltsd started as their units start
// them. A device (wyx, which belongs to the device's image, from the build)
// asking for alice's automatic log-on gets alice's session through hvlogin
// and the installed PAM service; a sound played by a client of the
// session's PulseAudio goes to the device, whose audio plug-in sends it
// back, and reaches a recording client. Purging the package leaves none of
// its files and none of its processes.
#include <crypt.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "build_tree.h"
#include "bus_restart.h"
#include "sandbox.h"

namespace {

using namespace hvtest;
namespace fs = std::filesystem;

constexpr const char* kPackage = "halvermoot";
constexpr uid_t kAlice = 1001;
constexpr const char* kDeviceProfile = "/var/tmp/device/profile";
constexpr const char* kPattern = "/home/alice/pattern.raw";
constexpr const char* kRecording = "/home/alice/recording.raw";

// Runs a program on the host (not in a sandbox) and answers its status.
int run_on_host(const std::vector<std::string>& argv, std::string* output) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_fds[1], 1);
        dup2(pipe_fds[1], 2);
        close(pipe_fds[0]);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output->append(buffer, size_t(n));
    close(pipe_fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// 16-bit stereo frames of two ramps: a piece that is lost, doubled or
// changed on the way shows.
std::string sound_pattern(size_t frames) {
    std::string pcm;
    for (size_t i = 0; i < frames; ++i) {
        const uint16_t left = uint16_t(i * 37 + 11), right = uint16_t(~(i * 53));
        const char frame[4] = {char(left), char(left >> 8), char(right), char(right >> 8)};
        pcm.append(frame, sizeof frame);
    }
    return pcm;
}

// The words of a unit's line "Key=..." (the units hold no quoting).
std::vector<std::string> unit_command(const std::string& unit, const std::string& key) {
    std::istringstream lines(unit);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) != 0) continue;
        std::istringstream words(line.substr(key.size() + 1));
        std::vector<std::string> argv;
        for (std::string word; words >> word;) argv.push_back(word);
        return argv;
    }
    return {};
}

class InstalledPackage : public ::testing::Test {
protected:
    // Built once for the program's cases, in the build folder, which the
    // sandbox sees as the host does.
    static void SetUpTestSuite() {
        const std::string folder = BuildTreePath("tests/package/deb/");
        fs::remove_all(folder);
        std::string output;
        build_status_ = run_on_host({"cpack", "-G", "DEB", "-B", folder, "--config", BuildTreePath("CPackConfig.cmake")},
                                    &output);
        build_output_ = output;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".deb") deb_ = entry.path().string();
        fs::remove_all(folder + "_CPack_Packages");  // the staging tree, as large as the package
    }

    void SetUp() override { ASSERT_FALSE(deb_.empty()) << "status " << build_status_ << "\n" << build_output_; }

    std::string Run(const std::vector<std::string>& argv, int* status = nullptr) {
        Process p = box_.Run(argv, {}, 120s);
        if (status) *status = p.Wait(0ms).value_or(-1);
        return p.Stdout() + p.Stderr();
    }

    // The distribution's bus in place of the sandbox's own one: its standard
    // configuration, which reads the installed policies.
    void StartDistributionBus() {
        for (int pid : pids_named(box_, "dbus-daemon")) box_.Run({"kill", "-TERM", std::to_string(pid)});
        ASSERT_TRUE(wait_until([&] { return pids_named(box_, "dbus-daemon").empty(); }, 10s));
        bus_ = box_.Spawn({"dbus-daemon", "--system", "--nofork", "--nopidfile"});
        ASSERT_TRUE(wait_until([&] { return bus_serves(box_); }, 30s)) << bus_->Stderr();
    }

    // As systemd would: the unit's ExecStart, which forks; ready once the
    // PID file names a running process.
    void StartUnit(const std::string& unit) {
        const std::vector<std::string> command =
            unit_command(box_.ReadFile("/lib/systemd/system/" + unit + ".service"), "ExecStart");
        ASSERT_FALSE(command.empty()) << unit;
        int status = -1;
        const std::string output = Run(command, &status);
        ASSERT_EQ(status, 0) << unit << ": " << output;
        const std::string pid_file = unit_command(box_.ReadFile("/lib/systemd/system/" + unit + ".service"),
                                                  "PIDFile")
                                         .at(0);
        EXPECT_TRUE(wait_until(
            [&] {
                const std::string pid = box_.ReadFile(pid_file);
                return !pid.empty() && box_.Exists("/proc/" + std::to_string(std::atoi(pid.c_str())));
            },
            30s))
            << unit;
    }

    // alice's password, so that the daemon's check of the device's log-on
    // through the installed "passwd" service passes.
    void GiveAlicePassword() {
        crypt_data data{};
        const char* hash = crypt_r("secret", "$6$hvpackagetest$", &data);
        ASSERT_NE(hash, nullptr);
        std::string shadow = box_.ReadFile("/etc/shadow");
        shadow += "alice:" + std::string(hash) + ":19000:0:99999:7:::\n";
        ASSERT_TRUE(box_.WriteFile("/etc/shadow", shadow));
        const std::string home = box_.Path("/home/alice");
        fs::create_directories(home);
        ASSERT_EQ(chown(home.c_str(), kAlice, kAlice), 0);
    }

    Process StartDevice() {
        box_.WriteFile(kDeviceProfile,
                       "serial=54321\nuser=alice\npassword=secret\nlogon_mode=1\n"
                       "width=1024\nheight=768\ndepth=16\nhead_log=/var/tmp/device/heads\n");
        SpawnOptions options;
        options.env = {std::string("HV_FAKE_DEVLIB=") + kDeviceProfile,
                       "HV_TEST_VIDEO_PNG=/var/tmp/device/frame.png"};
        return box_.Spawn({BuildTreePath(WYX_PROGRAM), "-s", "127.0.0.1", "-n", "0"}, options);
    }

    // Live processes of the sandbox whose uid is `uid` and whose name is
    // `comm` (any name when empty).
    std::vector<int> ProcessesOf(uid_t uid, const std::string& comm = {}) {
        std::vector<int> found;
        for (const auto& entry : fs::directory_iterator(box_.Path("/proc"))) {
            const std::string pid = entry.path().filename();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string status = box_.ReadFile("/proc/" + pid + "/status");
            if (status.find("Uid:\t" + std::to_string(uid) + "\t") == std::string::npos) continue;
            if (status.find("State:\tZ") != std::string::npos) continue;
            if (!comm.empty() && box_.ReadFile("/proc/" + pid + "/comm") != comm + "\n") continue;
            found.push_back(std::stoi(pid));
        }
        return found;
    }

    // The terminal that Debian's Xsession starts, as alice, on the session's display.
    bool AliceHasAnXClient() {
        for (int pid : ProcessesOf(kAlice, "xterm")) {
            const std::string environment = box_.ReadFile("/proc/" + std::to_string(pid) + "/environ");
            if (environment.find("DISPLAY=:") != std::string::npos) return true;
        }
        return false;
    }

    // The station of the session a process of it runs in ("HV_SESSION").
    std::string SessionStation(int pid) {
        const std::string environment = box_.ReadFile("/proc/" + std::to_string(pid) + "/environ");
        const size_t at = environment.find("HV_SESSION=");
        if (at == std::string::npos) return {};
        const size_t start = at + 11;
        return environment.substr(start, environment.find('\0', start) - start);
    }

    // Runs a sound client as alice in the session: in the mount namespace
    // and with the environment of the session's sound supervisor.
    Process SoundClient(int supervisor, const std::vector<std::string>& client) {
        std::vector<std::string> argv = {"nsenter", "-t", std::to_string(supervisor), "-m", "--",
                                         "setpriv", "--reuid=1001", "--regid=1001", "--init-groups", "--",
                                         "env", "-i"};
        const std::string environment = box_.ReadFile("/proc/" + std::to_string(supervisor) + "/environ");
        for (size_t at = 0; at < environment.size();) {
            const size_t end = environment.find('\0', at);
            argv.push_back(environment.substr(at, end - at));
            at = end == std::string::npos ? environment.size() : end + 1;
        }
        argv.insert(argv.end(), client.begin(), client.end());
        return box_.Spawn(argv);
    }

    std::string SystemLog() {
        std::string text;
        for (const SyslogRecord& r : box_.Log()) text += r.ident + ": " + r.message + "\n";
        return text;
    }

    // Files (not folders) the installed package owns.
    std::vector<std::string> PackageFiles() {
        std::vector<std::string> files;
        std::istringstream lines(Run({"dpkg-query", "-L", kPackage}));
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] != '/') continue;
            // Folders, and the links to folders such as /lib, are shared.
            if (!fs::is_directory(box_.Path(line))) files.push_back(line);
        }
        return files;
    }

    // Processes whose program is one of `files`, and alice's.
    std::vector<std::string> ProcessesRunning(const std::vector<std::string>& files) {
        const std::set<std::string> programs(files.begin(), files.end());
        std::set<std::string> alice_pids;
        for (int pid : ProcessesOf(kAlice)) alice_pids.insert(std::to_string(pid));
        std::vector<std::string> running;
        for (const auto& entry : fs::directory_iterator(box_.Path("/proc"))) {
            const std::string pid = entry.path().filename();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            std::string exe = box_.LinkTarget("/proc/" + pid + "/exe");
            if (const size_t deleted = exe.find(" (deleted)"); deleted != std::string::npos) exe.resize(deleted);
            if (programs.count(exe) || alice_pids.count(pid)) running.push_back(pid + " " + exe);
        }
        return running;
    }

    static inline std::string deb_;
    static inline std::string build_output_;
    static inline int build_status_ = -1;
    Sandbox box_;
    std::optional<Process> bus_;
};

TEST_F(InstalledPackage, AliceGetsHerSessionWithSoundAndPurgeLeavesNothing) {
    int status = -1;
    std::string output = Run({"dpkg", "-i", deb_}, &status);
    ASSERT_EQ(status, 0) << output;
    ASSERT_TRUE(box_.Exists("/usr/share/dbus-1/system.d/halvermoot-ltsd.conf"));
    const std::vector<std::string> files = PackageFiles();
    ASSERT_FALSE(files.empty());

    ASSERT_NO_FATAL_FAILURE(GiveAlicePassword());
    ASSERT_NO_FATAL_FAILURE(StartDistributionBus());
    ASSERT_NO_FATAL_FAILURE(StartUnit("hvdm"));
    ASSERT_NO_FATAL_FAILURE(StartUnit("hvltsd"));
    ASSERT_TRUE(wait_until([&] { return box_.NameOwner("com.Halvermoot.TerminalServer").has_value(); }, 30s));

    Process device = StartDevice();
    ASSERT_TRUE(wait_until([&] { return AliceHasAnXClient() || device.Wait(0ms).has_value(); }, 120s) &&
                AliceHasAnXClient())
        << device.Stdout() << Run({"ps", "-eo", "pid,uid,comm,args"}) << SystemLog();
    EXPECT_NE(Run({"/usr/bin/hvterminfo", "-v"}).find("alice"), std::string::npos);

    // The session's sound: played by alice's client, echoed by the device,
    // recorded by alice's client.
    std::vector<int> supervisors;
    ASSERT_TRUE(wait_until([&] { return !(supervisors = ProcessesOf(kAlice, "hvpasession")).empty(); }, 60s));
    // The sound server is there once the supervisor has made the control file.
    const std::string station = SessionStation(supervisors[0]);
    ASSERT_FALSE(station.empty());
    ASSERT_TRUE(wait_until([&] { return box_.Exists("/var/tmp/.pa_sound_source_" + station + ".ctl"); }, 60s))
        << SystemLog();
    const std::string pattern = sound_pattern(22050);  // one second
    ASSERT_TRUE(box_.WriteFile(kPattern, pattern));
    Process recorder = SoundClient(supervisors[0], {"parecord", "--raw", "--format=s32le", "--rate=11025",
                                                    "--channels=1", kRecording});
    bool heard = false;
    for (int round = 0; round < 10 && !heard; ++round) {
        Process player = SoundClient(supervisors[0], {"paplay", "--raw", "--format=s16le", "--rate=22050",
                                                      "--channels=2", kPattern});
        ASSERT_TRUE(player.Wait(60s)) << "paplay did not end";
        heard = wait_until(
            [&] {
                const std::string recorded = box_.ReadFile(kRecording);
                return recorded.find(pattern.substr(4096, 8192)) != std::string::npos;
            },
            10s);
    }
    recorder.Signal(SIGINT);
    recorder.Wait(20s);
    EXPECT_TRUE(heard) << "recorded " << box_.ReadFile(kRecording).size() << " bytes\n"
                       << recorder.Stderr() << SystemLog();

    output = Run({"dpkg", "--purge", kPackage}, &status);
    EXPECT_EQ(status, 0) << output;
    device.Wait(60s);
    std::vector<std::string> running;
    EXPECT_TRUE(wait_until([&] { return (running = ProcessesRunning(files)).empty(); }, 60s))
        << "still running: " << ::testing::PrintToString(running);
    for (const std::string& file : files) EXPECT_FALSE(box_.Exists(file)) << file;
}

}  // namespace
