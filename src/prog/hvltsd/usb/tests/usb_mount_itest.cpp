// The mount manager inside the sandbox, with recording fakes over "/bin/mount"
// and "/bin/umount" (and one real mount of a loop device).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clientlib/usb_conf.h"
#include "sandbox.h"
#include "temp_dir.h"

using namespace hvtest;
namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

constexpr uid_t kAlice = 4100;
constexpr uid_t kBob = 4101;
constexpr gid_t kUsers = 100;
const std::string kAliceMedia = "/tmp/homes/hvalice/media";
const std::string kBobMedia = "/tmp/homes/hvbob/media";
const char* const kCalls = "/tmp/fake-tools/calls";

// Records its argument vector (a passed descriptor "/proc/self/fd/3", or a
// name under it, as "fd3=" and the path it stands for), then does what its
// mode file says: "fail" ends with the mount tools' status for a failure,
// "real" runs the real tool.
std::string fake_tool(const std::string& name) {
    return "#!/bin/sh\n"
           "{ printf '%s\\0' " +
           name +
           "\n"
           "  for a in \"$@\"; do\n"
           "    if [ \"$a\" = /proc/self/fd/3 ]; then printf 'fd3=%s\\0' \"$(readlink /proc/self/fd/3)\";\n"
           "    elif [ \"${a#/proc/self/fd/3/}\" != \"$a\" ]; then\n"
           "      printf 'fd3=%s/%s\\0' \"$(readlink /proc/self/fd/3)\" \"${a#/proc/self/fd/3/}\";\n"
           "    else printf '%s\\0' \"$a\"; fi\n"
           "  done; printf '\\n'; } >> /tmp/fake-tools/calls\n"
           "case \"$(cat /tmp/fake-tools/" +
           name +
           ".mode 2>/dev/null)\" in\n"
           "  fail) exit 32 ;;\n"
           "  real) exec /usr/bin/hv-real-" +
           name +
           " \"$@\" ;;\n"
           "esac\n"
           "exit 0\n";
}

struct Record {
    std::string dir, label, device, type;
    int owner;
    std::string access, user, state;
};

class UsbMountSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        // /media is the host's folder: the sandbox gets a private one.
        ASSERT_EQ(box_.Run({"/bin/mount", "-t", "tmpfs", "-o", "mode=755", "hv-media", "/media"}).Wait(0ms), 0);
        fs::create_directories(box_.Path("/tmp/fake-tools"));
        for (const char* tool : {"mount", "umount"}) {
            const std::string path = box_.Path(std::string("/usr/bin/") + tool);
            fs::copy_file(path, box_.Path(std::string("/usr/bin/hv-real-") + tool));
            fs::remove(path);
            std::ofstream(path) << fake_tool(tool);
            fs::permissions(path, fs::perms(0755));
        }
        AddUser("hvalice", kAlice);
        AddUser("hvbob", kBob);
        // Numbers of no real device: only the fakes ever see these nodes.
        const char* const nodes[] = {"sdb1", "sdc1", "sdd1", "sde1"};
        for (unsigned minor = 0; minor < std::size(nodes); ++minor) {
            std::string node = box_.Path(std::string("/dev/") + nodes[minor]);
            ASSERT_EQ(mknod(node.c_str(), S_IFBLK | 0660, makedev(240, minor)), 0) << node;
        }
    }

    void AddUser(const std::string& name, uid_t uid) {
        const std::string home = "/tmp/homes/" + name;
        std::ofstream(box_.Path("/etc/passwd"), std::ios::app)
            << name << ":x:" << uid << ":" << kUsers << "::" << home << ":/bin/sh\n";
        fs::create_directories(box_.Path(home));
        ASSERT_EQ(chown(box_.Path(home).c_str(), uid, kUsers), 0);
    }

    // Runs one script of manager calls; its output lines.
    std::vector<std::string> Drive(const Args& script) {
        Args argv = {Binary("hv-usb-mount-driver")};
        argv.insert(argv.end(), script.begin(), script.end());
        Process p = box_.Run(argv);
        EXPECT_EQ(p.Wait(0ms), 0) << p.Stderr();
        std::vector<std::string> lines;
        std::istringstream out(p.Stdout());
        for (std::string line; std::getline(out, line);) lines.push_back(line);
        return lines;
    }

    static std::vector<Record> Records(const std::vector<std::string>& lines) {
        std::vector<Record> records;
        for (const std::string& line : lines) {
            if (line.rfind("record ", 0) != 0) continue;
            std::vector<std::string> f;
            std::stringstream fields(line.substr(7));
            for (std::string field; std::getline(fields, field, '|');) f.push_back(field);
            while (f.size() < 8) f.emplace_back();
            records.push_back({f[0], f[1], f[2], f[3], std::stoi(f[4]), f[5], f[6], f[7]});
        }
        return records;
    }

    // Each run of a fake: the tool's name and its arguments.
    std::vector<Args> Calls() {
        std::vector<Args> calls;
        std::istringstream in(box_.ReadFile(kCalls));
        for (std::string line; std::getline(in, line);) {
            Args call;
            std::stringstream parts(line);
            for (std::string part; std::getline(parts, part, '\0');) call.push_back(part);
            calls.push_back(call);
        }
        return calls;
    }

    bool Exists(const std::string& inside) { return fs::exists(fs::symlink_status(box_.Path(inside))); }

    struct stat Stat(const std::string& inside) {
        struct stat info {};
        EXPECT_EQ(lstat(box_.Path(inside).c_str(), &info), 0) << inside;
        return info;
    }

    bool Logged(const std::string& text) {
        for (const SyslogRecord& r : box_.Log()) {
            if (r.message.find(text) != std::string::npos) return true;
        }
        return false;
    }

    Sandbox box_;
};

Args mount_call(const std::string& device, const std::string& dir, const std::string& options,
                const std::string& type) {
    return {"mount", device, dir, "-o", options, "-t", type};
}

// In a user's home the directory reaches the tools as a descriptor: of the
// directory for the mount, of the media folder for the unmount.
Args user_umount_call(const std::string& dir) { return {"umount", "--no-canonicalize", "fd3=" + dir}; }

// In a user's home the directory reaches the tool as a descriptor.
Args user_mount_call(const std::string& device, const std::string& dir, const std::string& options,
                     const std::string& type) {
    return {"mount", "--no-canonicalize", device, "fd3=" + dir, "-o", options, "-t", type};
}

TEST_F(UsbMountSandbox, MountAndUnmountGiveTheExpectedVectors) {
    auto out = Drive({"mount",   "/dev/sdb1",     "STICK",  "vfat", "hvalice", "5",   //
                      "mount",   "/dev/sdc1",     "STICK",  "vfat", "hvalice", "5",   //
                      "mount",   "/dev/sdd1",     "DATA",   "ext4", "hvalice", "5",   //
                      "mount",   "/dev/sde1",     "SHARED", "ext3", "",        "-4",  //
                      "list",                                                         //
                      "unmount", "/media/SHARED",                                     //
                      "unmount", "/dev/sdb1",                                         //
                      "list"});
    const std::string vfat_options = "flush,user,uid=4100,gid=100,nosuid,nodev,rw,uhelper=korrel";
    EXPECT_EQ(Calls(),
              (std::vector<Args>{
                  user_mount_call("/dev/sdb1", kAliceMedia + "/STICK", vfat_options, "vfat"),
                  user_mount_call("/dev/sdc1", kAliceMedia + "/STICK-1", vfat_options, "vfat"),
                  user_mount_call("/dev/sdd1", kAliceMedia + "/DATA", "nosuid,nodev,rw,uhelper=korrel", "ext4"),
                  mount_call("/dev/sde1", "/media/SHARED", "users,nosuid,nodev,ro,uhelper=korrel", "ext3"),
                  {"umount", "/media/SHARED"},
                  user_umount_call(kAliceMedia + "/STICK"),
              }));

    auto records = Records(out);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].state, "mounted");
    EXPECT_EQ(records[0].user, "hvalice");
    EXPECT_EQ(records[3].access, "ro");
    EXPECT_EQ(records[3].user, "");
    EXPECT_EQ(records[4].dir, kAliceMedia + "/STICK-1") << "what is left after the two unmounts";
    EXPECT_EQ(records[5].dir, kAliceMedia + "/DATA");

    // The user made the folders; root made nothing in the home.
    for (const std::string& dir : {kAliceMedia, kAliceMedia + "/STICK-1", kAliceMedia + "/DATA"}) {
        struct stat info = Stat(dir);
        EXPECT_EQ(info.st_uid, kAlice) << dir;
        EXPECT_EQ(info.st_gid, kUsers) << dir;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << dir;
    }
    EXPECT_FALSE(Exists(kAliceMedia + "/STICK")) << "removed after the unmount";
    EXPECT_FALSE(Exists("/media/SHARED"));
    EXPECT_TRUE(Logged("INFO: Mount for user hvalice, session 5"));
}

TEST_F(UsbMountSandbox, HostileDevicesAndTypesAreRefused) {
    ASSERT_EQ(symlink("/dev/sdb1", box_.Path("/dev/shm/disk").c_str()), 0);
    box_.WriteFile("/tmp/disk.img", "not a disk");
    const Args volumes[] = {
        {"-T/tmp/fstab", "vfat"},     {"--bind", "vfat"},         {"/dev/../dev/sdb1", "vfat"},
        {"/dev/shm/disk", "vfat"},    {"/dev/null", "vfat"},      {"/tmp/disk.img", "vfat"},
        {"/dev/sdb1", "-o"},          {"/dev/sdb1", "vfat,exec"}, {"/dev/sdb1", "fuse.sshfs"},
        {"/dev/sdb1", "../../tmp/x"},
    };
    Args script;
    for (const Args& v : volumes) script.insert(script.end(), {"mount", v[0], "STICK", v[1], "hvalice", "-3"});
    script.push_back("list");
    auto out = Drive(script);
    EXPECT_TRUE(Records(out).empty());
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(Exists(kAliceMedia));
    EXPECT_TRUE(Logged("ERROR: USB volume -T/tmp/fstab refused: device is not under /dev"));
    EXPECT_TRUE(Logged("ERROR: USB volume /dev/shm/disk refused: device path is not the node's own path"));
    EXPECT_TRUE(Logged("ERROR: USB volume /dev/sdb1 refused: file-system type is no plain name"));
}

TEST_F(UsbMountSandbox, LabelsStayOneFolderOfTheHomeAndReachNoShell) {
    const std::string shellish = "$(touch /tmp/pwned);`touch /tmp/pwned2` x";
    Drive({"mount", "/dev/sdb1", shellish,       "vfat", "hvalice", "-3",  //
           "mount", "/dev/sdc1", "../../../etc", "vfat", "hvalice", "-3",  //
           "mount", "/dev/sdd1", "-o",           "vfat", "hvalice", "-3",  //
           "mount", "/dev/sde1", "..",           "vfat", "hvalice", "-3"});
    const std::string options = "flush,user,uid=4100,gid=100,nosuid,nodev,rw,uhelper=korrel";
    EXPECT_EQ(
        Calls(),
        (std::vector<Args>{
            user_mount_call("/dev/sdb1", kAliceMedia + "/$(touch _tmp_pwned);`touch _tmp_pwned2` x", options, "vfat"),
            user_mount_call("/dev/sdc1", kAliceMedia + "/.._.._.._etc", options, "vfat"),
            user_mount_call("/dev/sdd1", kAliceMedia + "/-o", options, "vfat"),
            user_mount_call("/dev/sde1", kAliceMedia + "/_", options, "vfat"),
        }));
    EXPECT_FALSE(Exists("/tmp/pwned"));
    EXPECT_FALSE(Exists("/tmp/pwned2"));
}

TEST_F(UsbMountSandbox, MediaFolderThatIsALinkIsNotFollowed) {
    fs::create_directories(box_.Path("/tmp/root-only"));
    ASSERT_EQ(symlink("/tmp/root-only", box_.Path(kAliceMedia).c_str()), 0);
    auto records = Records(Drive({"mount", "/dev/sdb1", "STICK", "vfat", "hvalice", "-2", "list"}));
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(fs::is_empty(box_.Path("/tmp/root-only")));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].state, "pending");
    EXPECT_TRUE(Logged("No mount directory STICK in " + kAliceMedia + " for user hvalice"));
}

TEST_F(UsbMountSandbox, LogOutUnmountsAndTheNextUserGetsTheVolume) {
    auto out = Drive({"mount",           "/dev/sdb1", "STICK",   "vfat", "",      "5",  // nobody logged in yet
                      "mount",           "/dev/sdc1", "OTHER",   "vfat", "hvbob", "6",  // another station
                      "login",           "5",         "hvalice", "list",                //
                      "logout",          "5",         "list",                           //
                      "login",           "5",         "hvbob",                          //
                      "unmount-session", "5",         "list"});
    const std::string alice = "flush,user,uid=4100,gid=100,nosuid,nodev,rw,uhelper=korrel";
    const std::string bob = "flush,user,uid=4101,gid=100,nosuid,nodev,rw,uhelper=korrel";
    EXPECT_EQ(Calls(), (std::vector<Args>{
                           user_mount_call("/dev/sdc1", kBobMedia + "/OTHER", bob, "vfat"),
                           user_mount_call("/dev/sdb1", kAliceMedia + "/STICK", alice, "vfat"),
                           user_umount_call(kAliceMedia + "/STICK"),
                           user_mount_call("/dev/sdb1", kBobMedia + "/STICK", bob, "vfat"),
                           user_umount_call(kBobMedia + "/STICK"),
                       }));
    auto records = Records(out);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].state, "mounted");  // after alice's log-in
    EXPECT_EQ(records[2].state, "pending");  // after her log-out
    EXPECT_EQ(records[2].dir, "");
    EXPECT_EQ(records[4].device, "/dev/sdc1") << "only station 6's volume is left";
    EXPECT_FALSE(Exists(kAliceMedia + "/STICK"));
    EXPECT_FALSE(Exists(kBobMedia + "/STICK"));
}

// Swapping the media folder for a link to "/dev" while "shm" is mounted
// must not make root unmount "/dev/shm"; the volume stays known and is
// unmounted once the folder is back.
TEST_F(UsbMountSandbox, MediaFolderSwappedForALinkRedirectsNoUnmount) {
    const std::string home = "/tmp/homes/hvalice";
    auto out = Drive({"mount",
                      "/dev/sdb1",
                      "shm",
                      "vfat",
                      "hvalice",
                      "5",  //
                      "rename",
                      kAliceMedia,
                      home + "/m2",
                      "symlink",
                      "/dev",
                      kAliceMedia,  //
                      "logout",
                      "5",
                      "list",  //
                      "unmount",
                      kAliceMedia + "/shm",
                      "list",  //
                      "rename",
                      kAliceMedia,
                      home + "/link",
                      "rename",
                      home + "/m2",
                      kAliceMedia,  //
                      "unmount-session",
                      "5",
                      "list"});
    const std::string options = "flush,user,uid=4100,gid=100,nosuid,nodev,rw,uhelper=korrel";
    EXPECT_EQ(Calls(), (std::vector<Args>{
                           user_mount_call("/dev/sdb1", kAliceMedia + "/shm", options, "vfat"),
                           user_umount_call(kAliceMedia + "/shm"),
                       }));
    auto records = Records(out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].state, "mounted") << "still the user's volume after the log-out";
    EXPECT_EQ(records[1].state, "mounted") << "and after an unmount by its path";
    EXPECT_TRUE(Logged("Mount directory " + kAliceMedia + "/shm is out of reach, the volume stays mounted"));
    EXPECT_TRUE(Exists("/dev/shm"));
    EXPECT_FALSE(Exists(kAliceMedia + "/shm")) << "removed after the unmount";
}

TEST_F(UsbMountSandbox, FailedMountStaysPendingAndIsTriedAgain) {
    auto out = Drive({"write", "/tmp/fake-tools/mount.mode", "fail",  //
                      "mount", "/dev/sdb1", "STICK", "vfat", "hvalice", "5", "list", "write",
                      "/tmp/fake-tools/mount.mode", "ok",  //
                      "login", "5", "hvalice", "list"});
    auto records = Records(out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].state, "pending");
    EXPECT_EQ(records[1].state, "mounted");
    EXPECT_EQ(records[1].dir, kAliceMedia + "/STICK") << "the failed attempt left no folder behind";
    EXPECT_EQ(Calls().size(), 2u);
    EXPECT_TRUE(Logged("ERROR: Mount of /dev/sdb1 on " + kAliceMedia + "/STICK failed with status 32"));
}

TEST_F(UsbMountSandbox, VolumesReportedBeforeTheStartWaitForTheirUser) {
    box_.WriteFile("/etc/halvermoot/usb.conf", "/sys/bus/usb/devices/usb2/2-1 5 0000:00:1d.7\n");
    box_.WriteFile("/run/korrel_assigment.usb",
                   "/devices/pci0000:00/0000:00:1d.7/usb2/2-1/2-1:1.0/host6 /dev/sdb1 STICK vfat\n"
                   "\n"
                   "/devices/pci0000:00/0000:00:1d.7/usb2/2-1/2-1:1.0/host7 /dev/../etc/shadow X vfat\n"
                   "/devices/too/few words\n");
    auto out = Drive({"list", "login", "5", "hvalice", "list"});
    EXPECT_FALSE(Exists("/run/korrel_assigment.usb"));
    auto records = Records(out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].owner, 5);
    EXPECT_EQ(records[0].state, "pending");
    EXPECT_EQ(records[1].dir, kAliceMedia + "/STICK");
    EXPECT_EQ(Calls().size(), 1u);
}

// A real file system on a loop device, mounted by the real tools in the
// sandbox's own mount namespace.
class RealMount : public UsbMountSandbox, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        if (!loop_.empty()) box_.Run({"losetup", "-d", loop_});
    }
    std::string loop_;
};

bool kernel_knows(const std::string& type) {
    std::ifstream in("/proc/filesystems");
    for (std::string line; std::getline(in, line);) {
        if (line.size() >= type.size() && line.compare(line.size() - type.size(), type.size(), type) == 0 &&
            (line.size() == type.size() || line[line.size() - type.size() - 1] == '\t')) {
            return true;
        }
    }
    return false;
}

TEST_P(RealMount, MountedForTheUserAndUnmountedAtLogOut) {
    const std::string type = GetParam();
    if (!Exists("/dev/loop-control")) GTEST_SKIP() << "no loop devices on this machine: no real mount tested";

    const std::string image = "/tmp/volume.img";
    std::ofstream(box_.Path(image)).close();
    fs::resize_file(box_.Path(image), 16 << 20);
    Args mkfs = type == "vfat" ? Args{"mkfs.vfat", "-n", "HVSTICK", image} : Args{"mkfs." + type, "-q", "-F", image};
    Process made = box_.Run(mkfs);
    ASSERT_EQ(made.Wait(0ms), 0) << made.Stderr();
    Process attach = box_.Run({"losetup", "--find", "--show", image});
    ASSERT_EQ(attach.Wait(0ms), 0) << attach.Stderr();
    loop_ = attach.Stdout().substr(0, attach.Stdout().find('\n'));

    for (const char* tool : {"mount", "umount"}) {
        box_.WriteFile(std::string("/tmp/fake-tools/") + tool + ".mode", "real");
    }
    const std::string dir = kAliceMedia + "/HVSTICK";
    auto out = Drive({"mount", loop_, "HVSTICK", type, "", "5",                        //
                      "login", "5", "hvalice", "mountinfo", dir, "stat", dir, "list",  //
                      "logout", "5", "mountinfo", dir, "list"});
    auto records = Records(out);
    ASSERT_EQ(records.size(), 2u);
    // Mounting loads the file system's module where the kernel has one.
    if (records[0].state == "pending" && !kernel_knows(type)) {
        GTEST_SKIP() << "the kernel has no " << type << " file system: no real " << type << " mount tested";
    }
    ASSERT_EQ(Calls().size(), 2u) << "one mount, one unmount";
    EXPECT_EQ(records[0].state, "mounted");
    EXPECT_EQ(records[1].state, "pending");

    std::string options;
    for (const std::string& line : out) {
        if (line.rfind("mountinfo ", 0) == 0 && options.empty()) options = line.substr(10);
    }
    EXPECT_NE(("," + options + ",").find(",nosuid,"), std::string::npos) << options;
    EXPECT_NE(("," + options + ",").find(",nodev,"), std::string::npos) << options;
    EXPECT_NE(std::find(out.begin(), out.end(), "mountinfo none"), out.end()) << "unmounted at log-out";
    if (type == "vfat") {
        auto stat = std::find_if(out.begin(), out.end(), [](const std::string& l) { return l.rfind("stat ", 0) == 0; });
        ASSERT_NE(stat, out.end());
        EXPECT_EQ(stat->rfind("stat 4100 100 ", 0), 0u) << *stat << ": the volume's files are the user's";
    }
    EXPECT_FALSE(Exists(dir));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RealMount, ::testing::Values("vfat", "ext4"),
                         [](const auto& info) { return std::string(info.param); });

// The console's save assigns a hub of a fake sysfs tree to all users; the
// daemon mounts a volume behind that hub for everyone, and after a save
// without the hub the default owner applies again.
TEST_F(UsbMountSandbox, HubSavedForAllUsersMountsForEveryone) {
    TempDir sysfs;
    fs::create_directories(sysfs.Path() + "/sys/bus/usb/devices/usb2/2-1");
    write_text(sysfs.Path() + "/sys/bus/usb/devices/usb2/serial", "0000:00:1d.7\n");
    fs::create_directories(box_.Path("/etc/halvermoot"));
    box_.WriteFile("/etc/halvermoot/korrel.conf", "[usb]\ndefault=7\n");
    const UsbConfFiles files{box_.Path(kUsbConfPath), sysfs.Path()};
    UsbConfWriter save(files);
    ASSERT_TRUE(save.Add("/sys/devices/pci0000:00/0000:00:1d.7/usb2/2-1", -3));
    ASSERT_TRUE(save.Commit());

    const std::string volume = "/devices/pci0000:00/0000:00:1d.7/usb2/2-1/2-1.2/2-1.2:1.0/host7";
    EXPECT_EQ(Drive({"owner", volume}), std::vector<std::string>{"owner -3"});
    auto records = Records(Drive({"mount", "/dev/sdb1", "STICK", "vfat", "", "-3", "list"}));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].dir, "/media/STICK");
    EXPECT_EQ(records[0].access, "rw");
    EXPECT_EQ(records[0].state, "mounted");
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0][2], "/media/STICK");
    EXPECT_TRUE(Logged("Mount for user , session -3"));

    ASSERT_TRUE(UsbConfWriter(files).Commit());
    EXPECT_FALSE(Exists(kUsbConfPath));
    EXPECT_EQ(Drive({"owner", volume}), std::vector<std::string>{"owner 7"});
}

}  // namespace
