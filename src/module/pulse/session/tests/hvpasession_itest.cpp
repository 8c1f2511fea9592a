// hvpasession as a terminal session's user (alice) in a sandbox, with
// Debian's PulseAudio and its clients: the test stands in for the link,
// reading the sink socket and writing the source FIFO as root.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "build_tree.h"
#include "bus_restart.h"
#include "sandbox.h"

namespace {

using namespace std::chrono_literals;

constexpr uid_t kAlice = 1001;
constexpr uid_t kBob = 1002;
constexpr const char* kSinkPath = "/var/tmp/.pa_sound_sink_4936.fifo";
constexpr const char* kSourcePath = "/var/tmp/.pa_sound_source_4936.fifo";
constexpr const char* kControlPath = "/var/tmp/.pa_sound_source_4936.ctl";
// Generous: the server starts while other tests load the machine.
constexpr auto kBound = 60s;

// Bytes that do not occur by chance in what else the server sends
// (silence between the sounds).
std::string pattern(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

bool contains(const std::string& haystack, const std::string& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

class HvPaSession : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(box_.Path("/run/user").c_str(), 0755), 0);
        for (const char* folder : {"/home/alice", "/run/user/1001"}) {
            const std::string path = box_.Path(folder);
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << folder << ": " << strerror(errno);
            ASSERT_EQ(chown(path.c_str(), kAlice, kAlice), 0);
        }
    }

    // A program of alice's session; `env` adds to and overrides the session's.
    hvtest::Process SpawnAsAlice(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
        hvtest::SpawnOptions options;
        options.uid = kAlice;
        options.gid = kAlice;
        options.env = {"HOME=/home/alice", "USER=alice",     "LOGNAME=alice", "XDG_RUNTIME_DIR=/run/user/1001",
                       "DISPLAY=",         "HV_SESSION=4936"};
        options.env.insert(options.env.end(), env.begin(), env.end());
        return box_.Spawn(argv, options);
    }

    hvtest::Process StartSession(const std::vector<std::string>& env = {}) {
        return SpawnAsAlice({hvtest::BuildTreePath(HVPASESSION_PATH)}, env);
    }

    std::optional<struct stat> Stat(const std::string& inside) const {
        struct stat st {};
        if (lstat(box_.Path(inside).c_str(), &st) != 0) return std::nullopt;
        return st;
    }

    // Whether alice's file of `type` is at `inside`, open to her alone.
    bool IsAlices(const std::string& inside, mode_t type) const {
        const auto st = Stat(inside);
        return st && (st->st_mode & S_IFMT) == type && st->st_uid == kAlice && (st->st_mode & 0077) == 0;
    }

    bool WaitForStationPaths() const {
        return hvtest::wait_until(
            [&] {
                return IsAlices(kSinkPath, S_IFSOCK) && IsAlices(kSourcePath, S_IFIFO) &&
                       IsAlices(kControlPath, S_IFREG);
            },
            kBound);
    }

    // Names in the sandbox's /var/tmp.
    std::vector<std::string> VarTmp() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(box_.Path("/var/tmp").c_str())) {
            while (const dirent* entry = readdir(dir)) {
                if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    bool PulseaudioRuns() const { return !hvtest::pids_named(box_, "pulseaudio").empty(); }

    // The link's side of the sink: a connection to the station's socket.
    int ConnectSink() const {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = box_.Path(kSinkPath);
        if (fd < 0 || path.size() >= sizeof address.sun_path) return -1;
        memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // Ends the session's sound with `sig` and checks that everything it
    // made is gone.
    void ExpectOrderlyEnd(hvtest::Process& session, int sig) {
        session.Signal(sig);
        EXPECT_EQ(session.Wait(kBound), 0) << session.Stderr();
        ExpectNothingLeft(session);
    }

    void ExpectNothingLeft(hvtest::Process& session) {
        EXPECT_EQ(VarTmp(), std::vector<std::string>{}) << session.Stderr();
        EXPECT_FALSE(PulseaudioRuns());
    }

    hvtest::Sandbox box_;
};

TEST_F(HvPaSession, PlayedSoundArrivesOnTheSinkSocketByteForByte) {
    hvtest::Process session = StartSession();
    ASSERT_TRUE(WaitForStationPaths()) << session.Stderr();
    const int sink = ConnectSink();
    ASSERT_GE(sink, 0) << strerror(errno);

    // Half a second of 16-bit stereo at 22050 Hz.
    const std::string played = pattern(44100, 7);
    ASSERT_TRUE(box_.WriteFile("/tmp/played.raw", played));
    hvtest::Process player =
        SpawnAsAlice({"paplay", "--raw", "--format=s16le", "--rate=22050", "--channels=2", "/tmp/played.raw"});
    std::string heard;
    const bool arrived = hvtest::wait_until(
        [&] {
            char buffer[65536];
            for (ssize_t n; (n = read(sink, buffer, sizeof buffer)) > 0;) heard.append(buffer, static_cast<size_t>(n));
            return contains(heard, played);
        },
        kBound);
    EXPECT_TRUE(arrived) << heard.size() << " bytes heard; " << player.Stderr() << session.Stderr();
    EXPECT_EQ(player.Wait(kBound), 0) << player.Stderr();
    close(sink);
    ExpectOrderlyEnd(session, SIGTERM);
}

TEST_F(HvPaSession, RecordedSoundReachesARecordingClient) {
    hvtest::Process session = StartSession();
    ASSERT_TRUE(WaitForStationPaths()) << session.Stderr();
    // As the link opens it; one write of PIPE_BUF bytes arrives whole.
    const int source = open(box_.Path(kSourcePath).c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(source, 0) << strerror(errno);
    const std::string recorded = pattern(4096, 11);  // 1024 samples of 32 bits, mono

    // The session's default source is the terminal's, not the sink's monitor.
    hvtest::Process recorder = SpawnAsAlice({"parecord", "--raw", "--format=s32le", "--rate=11025", "--channels=1"});
    const bool arrived = hvtest::wait_until(
        [&] {
            // About the rate the device records at; a full FIFO drops the piece.
            if (write(source, recorded.data(), recorded.size()) < 0 && errno != EAGAIN) return false;
            return contains(recorder.Stdout(), recorded);
        },
        kBound);
    EXPECT_TRUE(arrived) << recorder.Stdout().size() << " bytes recorded; " << recorder.Stderr() << session.Stderr();
    EXPECT_TRUE(IsAlices(kControlPath, S_IFREG)) << "the control file went while the source was in use";
    recorder.Signal(SIGTERM);
    recorder.Wait(kBound);
    close(source);
    ExpectOrderlyEnd(session, SIGTERM);
}

// Each way a session ends takes the sound server and the station's paths
// with it.
struct SessionEnd {
    const char* name;
    int sig;  // 0: the session's X display closes
};

void PrintTo(const SessionEnd& end, std::ostream* out) { *out << end.name; }

class HvPaSessionEnd : public HvPaSession, public testing::WithParamInterface<SessionEnd> {};

TEST_P(HvPaSessionEnd, TakesTheServerAndThePathsWithIt) {
    std::optional<hvtest::Process> display_server;
    std::vector<std::string> env;
    if (GetParam().sig == 0) {
        display_server = box_.Spawn({"Xvfb", "-nolisten", "tcp", "-displayfd", "1"});
        std::string number;
        ASSERT_TRUE(hvtest::wait_until(
            [&] {
                number = display_server->Stdout();
                return number.find('\n') != std::string::npos;
            },
            kBound))
            << display_server->Stderr();
        env.push_back("DISPLAY=:" + number.substr(0, number.find('\n')));
    }
    hvtest::Process session = StartSession(env);
    ASSERT_TRUE(WaitForStationPaths()) << session.Stderr();
    if (display_server) {
        display_server->Signal(SIGTERM);
        EXPECT_TRUE(display_server->Wait(kBound));
        EXPECT_EQ(session.Wait(kBound), 0) << session.Stderr();
        ExpectNothingLeft(session);
    } else {
        ExpectOrderlyEnd(session, GetParam().sig);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, HvPaSessionEnd,
                         testing::Values(SessionEnd{"Sigterm", SIGTERM}, SessionEnd{"Sighup", SIGHUP},
                                         SessionEnd{"DisplayCloses", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A supervisor killed outright cannot clean up, but its server goes with it
// (the next session replaces the paths it left, below).
TEST_F(HvPaSession, KilledSupervisorTakesItsServerWithIt) {
    hvtest::Process session = StartSession();
    ASSERT_TRUE(WaitForStationPaths()) << session.Stderr();
    ASSERT_TRUE(PulseaudioRuns());
    session.Signal(SIGKILL);
    EXPECT_EQ(session.Wait(kBound), 128 + SIGKILL);
    EXPECT_TRUE(hvtest::wait_until([&] { return !PulseaudioRuns(); }, kBound));
}

// In sticky /var/tmp, another user may have taken a station path first:
// that file is neither used nor removed. Alice's own leftovers of a killed
// session are replaced.
TEST_F(HvPaSession, KeepsOtherUsersFilesAndReplacesOwnLeftovers) {
    ASSERT_TRUE(box_.WriteFile(kSinkPath, "bob's"));
    ASSERT_EQ(chown(box_.Path(kSinkPath).c_str(), kBob, kBob), 0);
    ASSERT_EQ(mkfifo(box_.Path(kSourcePath).c_str(), 0666), 0);
    ASSERT_TRUE(box_.WriteFile(kControlPath, ""));
    for (const char* path : {kSourcePath, kControlPath}) ASSERT_EQ(chown(box_.Path(path).c_str(), kAlice, kAlice), 0);
    const ino_t old_source = Stat(kSourcePath)->st_ino;

    hvtest::Process session = StartSession();
    ASSERT_TRUE(hvtest::wait_until(
        [&] { return IsAlices(kControlPath, S_IFREG) && Stat(kSourcePath)->st_ino != old_source; }, kBound))
        << session.Stderr();
    EXPECT_TRUE(IsAlices(kSourcePath, S_IFIFO));
    EXPECT_EQ(box_.ReadFile(kSinkPath), "bob's");
    EXPECT_TRUE(box_.WaitForLog([](const hvtest::SyslogRecord& r) {
        return r.ident == "hvpasession" && r.message.find("Left /var/tmp/.pa_sound_sink_4936.fifo alone") == 0;
    }));

    session.Signal(SIGTERM);
    EXPECT_EQ(session.Wait(kBound), 0) << session.Stderr();
    EXPECT_EQ(VarTmp(), std::vector<std::string>{".pa_sound_sink_4936.fifo"});
    EXPECT_EQ(Stat(kSinkPath)->st_uid, kBob);
    EXPECT_FALSE(PulseaudioRuns());
}

// Outside a terminal's session nothing is started and nothing made; the
// answers and log lines are module-korrel's.
struct HostCase {
    const char* name;
    std::optional<std::string> session;  // nullopt: unset
    int status;
    const char* log;  // nullptr: none
};

void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

class HvPaSessionHost : public HvPaSession, public testing::WithParamInterface<HostCase> {};

TEST_P(HvPaSessionHost, StartsNothing) {
    const HostCase& c = GetParam();
    std::vector<std::string> env;
    if (c.session) env.push_back("HV_SESSION=" + *c.session);
    hvtest::SpawnOptions options;
    options.uid = kAlice;
    options.gid = kAlice;
    options.env = {"HOME=/home/alice", "XDG_RUNTIME_DIR=/run/user/1001", "DISPLAY="};
    options.env.insert(options.env.end(), env.begin(), env.end());
    hvtest::Process session = box_.Spawn({hvtest::BuildTreePath(HVPASESSION_PATH)}, options);
    EXPECT_EQ(session.Wait(kBound), c.status) << session.Stderr();
    if (c.log) {
        EXPECT_TRUE(box_.WaitForLog([&](const hvtest::SyslogRecord& r) {
            return r.ident == "hvpasession" && r.severity == LOG_ERR && r.message == c.log;
        }));
    }
    ExpectNothingLeft(session);
}

INSTANTIATE_TEST_SUITE_P(Sessions, HvPaSessionHost,
                         testing::Values(HostCase{"Unset", std::nullopt, 0, nullptr}, HostCase{"Zero", "0", 0, nullptr},
                                         HostCase{"NotANumber", "4936 file=/tmp/x", 0,
                                                  "HV_SESSION is not a decimal station id: taken as the host station"},
                                         HostCase{"Negative", "-4936", 3,
                                                  "HV_SESSION -4936 is negative: no terminal sound devices loaded"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
