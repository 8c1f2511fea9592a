// hvsessionctl against the real hvltsd, its bus policy and a network
// session whose user is logged in, in a private sandbox: run as udev and
// session scripts run it, with exactly the environment of each case.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "terminal_server_fixture.h"

using namespace hvtest;

namespace {

constexpr uid_t kAlice = 4100;
constexpr gid_t kUsers = 100;
constexpr uint32_t kStation = 44;  // made by MakeSession, on display 12
const std::string kHome = "/tmp/homes/hvalice";
const std::string kMedia = kHome + "/media/";

// usb.conf gives port 2-1 of the root hub with serial 0000:00:1d.7 to the
// station; udev's DEVPATH of a partition behind it, and one behind port 2-2.
constexpr const char* kUsbConf = "/sys/bus/usb/devices/usb2/2-1 44 0000:00:1d.7\n";
constexpr const char* kOnStationPort =
    "/devices/pci0000:00/0000:00:1d.7/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1";
constexpr const char* kOnOtherPort =
    "/devices/pci0000:00/0000:00:1d.7/usb2/2-2/2-2:1.0/host7/target7:0:0/7:0:0:0/block/sdc/sdc1";

using Env = std::map<std::string, std::string>;

struct Mount {
    std::string name;  // below the user's media folder
    std::string options;
};

// mountinfo writes blanks, tabs, line breaks and backslashes as octal escapes.
std::string unescape_mountinfo(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool kernel_knows(const std::string& type) {
    std::ifstream in("/proc/filesystems");
    for (std::string line; std::getline(in, line);) {
        if (line.size() > type.size() &&
            line.compare(line.size() - type.size() - 1, type.size() + 1, "\t" + type) == 0) {
            return true;
        }
    }
    return false;
}

class SessionCtl : public TerminalServerFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TerminalServerFixture::SetUp());
        std::ofstream(box_.Path("/etc/passwd"), std::ios::app)
            << "hvalice:x:" << kAlice << ":" << kUsers << "::" << kHome << ":/bin/sh\n";
        std::filesystem::create_directories(box_.Path(kHome));
        ASSERT_EQ(chown(box_.Path(kHome).c_str(), kAlice, kUsers), 0);
        ASSERT_TRUE(box_.WriteFile("/etc/halvermoot/usb.conf", kUsbConf));
        // A volume on no assigned port belongs to no one.
        ASSERT_TRUE(box_.WriteFile("/etc/halvermoot/korrel.conf", std::string("[terminalserver]\nShutdownTool=") +
                                                                      kFakeShutdown + "\n[usb]\ndefault=0\n"));
        MakeSession("/usr/bin/xterm");
        ASSERT_NO_FATAL_FAILURE(LogIn());
    }

    void TearDown() override {
        if (!loop_.empty()) {
            // Whatever a failed case left mounted must not keep the loop device.
            for (const Mount& m : MediaMounts()) box_.Run({"umount", kMedia + m.name});
            box_.Run({"losetup", "-d", loop_});
        }
    }

    void LogIn() {
        ASSERT_EQ(Call("SessionUser", {"uint32:44", "string:hvalice"}).status, 0);
        ASSERT_TRUE(LoggedIn());
    }

    bool LoggedIn() {
        return Call("GetSessionList", {"string:hvalice", "string:AUTHORIZED"}).out.find("44") != std::string::npos;
    }
    bool Suspended() {
        return Call("GetSessionList", {"string:hvalice", "string:SUSPENDED"}).out.find("44") != std::string::npos;
    }

    // A volume of `type` on a loop device: the node a udev event names.
    // Skips where the kernel cannot mount that type.
    void MakeVolume(const std::string& type) {
        if (access(box_.Path("/dev/loop-control").c_str(), F_OK) != 0) GTEST_SKIP() << "no loop devices here";
        type_ = type;
        const std::string image = "/tmp/volume.img";
        std::ofstream(box_.Path(image)).close();
        std::filesystem::resize_file(box_.Path(image), 16 << 20);
        Process made = box_.Run(type == "vfat" ? std::vector<std::string>{"mkfs.vfat", "-n", "HVSTICK", image}
                                               : std::vector<std::string>{"mkfs." + type, "-q", "-F", image});
        ASSERT_EQ(made.Wait(0ms), 0) << made.Stderr();
        Process attach = box_.Run({"losetup", "--find", "--show", image});
        ASSERT_EQ(attach.Wait(0ms), 0) << attach.Stderr();
        loop_ = attach.Stdout().substr(0, attach.Stdout().find('\n'));
        // Mounting loads the file system's module where the kernel has one.
        box_.Run({"mkdir", "-p", "/tmp/probe"});
        const bool mounts = box_.Run({"mount", "-t", type, loop_, "/tmp/probe"}).Wait(0ms) == 0;
        if (mounts) box_.Run({"umount", "/tmp/probe"});
        if (!mounts && !kernel_knows(type)) GTEST_SKIP() << "the kernel has no " << type << ": no real mount tested";
        ASSERT_TRUE(mounts);
    }

    // udev's environment of an "add" of a labelled vfat partition on the station's port.
    Env AddEvent() const {
        return {{"ACTION", "add"},     {"DEVNAME", loop_},         {"DEVTYPE", "partition"},   {"ID_TYPE", "disk"},
                {"ID_FS_TYPE", type_}, {"ID_FS_LABEL", "HVSTICK"}, {"DEVPATH", kOnStationPort}};
    }

    // Runs the tool with exactly `env` (nothing inherited) as `uid`.
    BusReply Tool(const Env& env, const std::vector<std::string>& args, uid_t uid = 0) {
        std::vector<std::string> argv = {"env", "-i"};
        for (const auto& [name, value] : env) argv.push_back(name + "=" + value);
        argv.push_back(Binary("hvsessionctl"));
        argv.insert(argv.end(), args.begin(), args.end());
        return RunAs(argv, uid);
    }

    // The loop device's mounts below the user's media folder, by name.
    std::vector<Mount> MediaMounts() {
        std::vector<Mount> mounts;
        std::istringstream lines(box_.Run({"cat", "/proc/self/mountinfo"}).Stdout());
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string id, parent, numbers, root, point, options, field;
            fields >> id >> parent >> numbers >> root >> point >> options;
            while (fields >> field && field != "-") {
            }
            std::string type, source;
            fields >> type >> source;
            point = unescape_mountinfo(point);
            if (source == loop_ && point.rfind(kMedia, 0) == 0)
                mounts.push_back({point.substr(kMedia.size()), options});
        }
        return mounts;
    }

    std::vector<std::string> MountedNames() {
        std::vector<std::string> names;
        for (const Mount& m : MediaMounts()) {
            EXPECT_NE(("," + m.options + ",").find(",nosuid,"), std::string::npos) << m.name << ": " << m.options;
            EXPECT_NE(("," + m.options + ",").find(",nodev,"), std::string::npos) << m.name << ": " << m.options;
            names.push_back(m.name);
        }
        return names;
    }

    std::size_t LogLines(const std::string& ident, const std::string& text = "") {
        const std::vector<SyslogRecord> log = box_.Log();
        return std::count_if(log.begin(), log.end(), [&](const SyslogRecord& r) {
            return r.ident == ident && r.message.find(text) != std::string::npos;
        });
    }

    // Waits for one more line of the tool than `before`, then a moment for
    // any line behind it.
    std::size_t ToolLinesAfter(std::size_t before) {
        wait_until([&] { return LogLines("hvsessionctl") > before; }, 20s);
        std::this_thread::sleep_for(300ms);
        return LogLines("hvsessionctl") - before;
    }

    std::string loop_;
    std::string type_;
};

// Each row, run in order on one volume: changes to the "add" environment
// ("NAME=value" sets, "-NAME" unsets), the arguments, and which folders of
// the user's media folder hold the volume afterwards.
struct EventRow {
    const char* what;
    std::vector<std::string> changes;
    std::vector<std::string> mounted;
};

class SessionCtlEvents : public SessionCtl, public ::testing::WithParamInterface<const char*> {};

TEST_P(SessionCtlEvents, MountAndUnmountForTheStationsUser) {
    ASSERT_NO_FATAL_FAILURE(MakeVolume(GetParam()));
    if (IsSkipped()) return;
    const EventRow rows[] = {
        {"a whole disk", {"DEVTYPE=disk"}, {}},
        {"no file system", {"-ID_FS_TYPE"}, {}},
        {"not a disk", {"ID_TYPE=cd"}, {}},
        {"a change", {"ACTION=change"}, {}},
        {"no action", {"-ACTION"}, {}},
        {"no device node", {"-DEVNAME"}, {}},
        {"no USB path", {"-DEVPATH"}, {}},
        {"a port of no station", {"DEVPATH=" + std::string(kOnOtherPort)}, {}},
        {"add", {}, {"HVSTICK"}},
        {"remove without a file system", {"ACTION=remove", "-ID_FS_TYPE"}, {"HVSTICK"}},
        {"remove of a whole disk", {"ACTION=remove", "DEVTYPE=disk"}, {}},
        {"empty label: the model", {"ID_FS_LABEL=", "ID_MODEL=Stick Model"}, {"Stick Model"}},
        {"remove without a device type", {"ACTION=remove", "-DEVTYPE"}, {}},
        {"empty label and model: the vendor", {"ID_FS_LABEL=", "ID_MODEL=", "ID_VENDOR=Acme"}, {"Acme"}},
        {"remove", {"ACTION=remove"}, {}},
        {"no names at all", {"-ID_FS_LABEL", "ID_MODEL=", "-ID_VENDOR"}, {"PENDRIVE"}},
        {"remove", {"ACTION=remove"}, {}},
        {"PHYSDEVPATH wins",
         {"PHYSDEVPATH=" + std::string(kOnStationPort), "DEVPATH=" + std::string(kOnOtherPort)},
         {"HVSTICK"}},
        {"remove", {"ACTION=remove"}, {}},
        // Sent as ISO-8859-1 ("\xc3\x83("), which the daemon takes back to the bytes udev gave.
        {"a label that is not UTF-8", {"ID_FS_LABEL=\xc3("}, {"\xc3("}},
        {"remove", {"ACTION=remove"}, {}},
    };
    for (const EventRow& row : rows) {
        Env env = AddEvent();
        for (const std::string& change : row.changes) {
            if (change[0] == '-') {
                env.erase(change.substr(1));
            } else {
                env[change.substr(0, change.find('='))] = change.substr(change.find('=') + 1);
            }
        }
        const BusReply reply = Tool(env, {"-m"});
        EXPECT_EQ(reply.status, 0) << row.what << ": " << reply.err;
        EXPECT_EQ(reply.out, "") << row.what;
        EXPECT_EQ(MountedNames(), row.mounted) << row.what;
    }
    EXPECT_EQ(LogLines("hvsessionctl"), 0u) << "no call failed";
}

// The volume's type matters to the daemon only; ext4 is in every kernel here.
INSTANTIATE_TEST_SUITE_P(FileSystems, SessionCtlEvents, ::testing::Values("vfat", "ext4"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(SessionCtl, MountThenDisconnectOnOneCommandLine) {
    ASSERT_NO_FATAL_FAILURE(MakeVolume("ext4"));
    if (IsSkipped()) return;
    const BusReply reply = Tool(AddEvent(), {"-m", "-d", "44"});
    EXPECT_EQ(reply.status, 0) << reply.err;
    EXPECT_EQ(MountedNames(), std::vector<std::string>{"HVSTICK"});
    EXPECT_TRUE(Suspended());
}

TEST_F(SessionCtl, DisconnectSendsOnlyAStationId) {
    // Run unprivileged, every call that is sent is refused and the tool logs
    // the refusal: so no line means nothing was sent.
    for (const char* id : {"0", "abc", "-5", "4294967340"}) {
        EXPECT_EQ(Tool({}, {"-d", id}, kNobody).status, 0) << id;
        EXPECT_EQ(Tool({}, {"-d" + std::string(id)}, kNobody).status, 0) << id;
    }
    EXPECT_EQ(Tool({}, {"-d", "44"}, kNobody).status, 0);
    EXPECT_EQ(ToolLinesAfter(0), 1u) << "only -d 44 reached the bus";
    EXPECT_EQ(LogLines("hvsessionctl", "-d failed: org.freedesktop.DBus.Error.AccessDenied"), 1u);
    EXPECT_FALSE(Suspended());

    EXPECT_EQ(Tool({}, {"-d", "44x"}).status, 0);
    EXPECT_TRUE(Suspended());
}

TEST_F(SessionCtl, SessionEndEndsTheUserPartAndUnmounts) {
    ASSERT_NO_FATAL_FAILURE(MakeVolume("ext4"));
    if (IsSkipped()) return;
    ASSERT_EQ(Tool(AddEvent(), {"-m"}).status, 0);
    ASSERT_EQ(MountedNames(), std::vector<std::string>{"HVSTICK"});
    for (const char* option : {"-e", "-ejunk"}) {
        EXPECT_EQ(Tool({{"LOGNAME", "mallory"}}, {option}).status, 0) << "without DISPLAY nothing is sent";
        EXPECT_TRUE(LoggedIn()) << option;

        const BusReply reply = Tool({{"DISPLAY", ":12"}}, {option});
        EXPECT_EQ(reply.status, 0) << option << ": " << reply.err;
        EXPECT_FALSE(LoggedIn()) << option;
        EXPECT_EQ(MountedNames(), std::vector<std::string>{}) << option;
        // The volume waits for the station's next user.
        ASSERT_NO_FATAL_FAILURE(LogIn());
        EXPECT_EQ(MountedNames(), std::vector<std::string>{"HVSTICK"}) << option;
    }
}

TEST_F(SessionCtl, UnmountByMountFolderWithoutUser) {
    ASSERT_NO_FATAL_FAILURE(MakeVolume("ext4"));
    if (IsSkipped()) return;
    ASSERT_EQ(Tool(AddEvent(), {"-m"}).status, 0);
    ASSERT_EQ(MountedNames(), std::vector<std::string>{"HVSTICK"});
    const BusReply reply = Tool({}, {"-u", kMedia + "HVSTICK"});
    EXPECT_EQ(reply.status, 0) << reply.err;
    EXPECT_EQ(MountedNames(), std::vector<std::string>{});
}

TEST_F(SessionCtl, UsageAndTheGreeterGate) {
    const std::string program = Binary("hvsessionctl");
    const std::string usage = "Usage:\t" + program +
                              " -COMMAND [flags]\n"
                              "\t-s\n\t\tShutdown host (only in greeter).\n"
                              "\t-r\n\t\tRestart host (only in greater).\n"
                              "\t-e\n\t\tNotify session end.\n"
                              "\t-e [host],[port],[username],[password],[application],[working directory]\n"
                              "\t\tNotify session end.\n"
                              "\t-d [session_id] Disconnect session\n"
                              "\t-m\n\t\tMount device.\n"
                              "\t-u\n\t\tUmount session.\n";
    EXPECT_EQ(Tool({}, {"-h", "-h"}).out, usage + usage);
    EXPECT_EQ(Tool({}, {}).out, "");
    const BusReply missing = Tool({}, {"-x", "-d"});  // -d without its argument
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, usage + usage);

    EXPECT_EQ(Tool({}, {"-s", "-r"}).status, 0);
    EXPECT_EQ(box_.ReadFile(kShutdownRecord), "") << "no greeter, nothing sent";
    EXPECT_EQ(Tool({{"RUNNING_UNDER_GDM", ""}}, {"-s"}).status, 0);
    EXPECT_EQ(Tool({{"RUNNING_UNDER_GDM", "1"}}, {"-r"}).status, 0);
    EXPECT_EQ(box_.ReadFile(kShutdownRecord), "-h now\n-r now\n");
}

TEST_F(SessionCtl, UnprivilegedCallsAreRefusedByTheDaemonAndEndQuietly) {
    ASSERT_NO_FATAL_FAILURE(MakeVolume("ext4"));
    if (IsSkipped()) return;
    struct Case {
        Env env;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {AddEvent(), {"-m", "-h"}},
        // Bytes that are not UTF-8 would make libdbus end the process before sending.
        {{{"USER", "\xfe"}}, {"-u", "/dev/\xff", "-h"}},
        {{{"RUNNING_UNDER_GDM", ""}}, {"-s", "-h"}},
    };
    for (const Case& c : cases) {
        const std::size_t denied = LogLines("hvsessionctl", "AccessDenied");
        const std::size_t lines = LogLines("hvsessionctl");
        const BusReply reply = Tool(c.env, c.args, kNobody);
        EXPECT_EQ(reply.status, 0) << c.args[0] << ": " << reply.err;
        EXPECT_EQ(reply.out, "") << c.args[0] << ": the option behind the refused one is not handled";
        EXPECT_EQ(ToolLinesAfter(lines), 1u) << c.args[0];
        EXPECT_EQ(LogLines("hvsessionctl", "AccessDenied"), denied + 1) << c.args[0] << " was not sent and refused";
    }
    EXPECT_EQ(MountedNames(), std::vector<std::string>{});
    EXPECT_EQ(box_.ReadFile(kShutdownRecord), "");
    EXPECT_TRUE(LoggedIn());
}

TEST_F(SessionCtl, WithoutTheDaemonTheRunEndsWithZeroAndOneLogLine) {
    daemon_.Signal(SIGTERM);
    ASSERT_TRUE(daemon_.Wait(20s));
    const Env event = {{"ACTION", "add"},   {"DEVNAME", "/dev/sdb1"}, {"DEVTYPE", "partition"},
                       {"ID_TYPE", "disk"}, {"ID_FS_TYPE", "vfat"},   {"DEVPATH", kOnStationPort}};
    Env no_bus = event;
    no_bus["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/run/no-such-bus";
    const std::pair<Env, std::vector<std::string>> runs[] = {
        {event, {"-m", "-d", "5"}},
        {event, {"-m", "-h"}},
        {no_bus, {"-m", "-h"}},
        {no_bus, {"-e", "-h"}},  // -e opens the bus even when it sends nothing
    };
    for (const auto& [env, args] : runs) {
        const std::string failed = "option " + args[0] + " failed: org.freedesktop.DBus.Error.";
        const std::size_t lines = LogLines("hvsessionctl");
        const std::size_t failures = LogLines("hvsessionctl", failed);
        const BusReply reply = Tool(env, args);
        EXPECT_EQ(reply.status, 0) << args[0] << args[1] << ": no abort, no core dump: " << reply.err;
        EXPECT_EQ(reply.out, "") << args[0] << args[1];
        EXPECT_EQ(ToolLinesAfter(lines), 1u) << args[0] << args[1] << ": the second option is not handled";
        EXPECT_EQ(LogLines("hvsessionctl", failed), failures + 1) << failed;
    }
}

}  // namespace
