// The USB page against the real hvltsd in a sandbox, with the fake USB tree
// bound over "/sys/bus/usb/devices": what the page applies decides whom the
// daemon mounts a volume for, and a setting the daemon writes between two
// Apply runs survives them.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "terminal_server_fixture.h"
#include "usb_fixture.h"

using namespace hvtest;

namespace {

constexpr uid_t kAlice = 4100;
constexpr gid_t kUsers = 100;
const std::string kHome = "/tmp/homes/hvalice";
const char* const kMountCalls = "/tmp/mount-calls";
const std::string kKorrelComment = "# korrel.conf of the USB page's test host\n\n";
// udev's DEVPATH of a partition on the stick on port 2 of hub 2-1.
constexpr const char* kBelowHub =
    "/devices/pci0000:00/0000:00:1d.7/usb2/2-1/2-1.2/2-1.2:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1";

class UsbPageE2e : public TerminalServerFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TerminalServerFixture::SetUp());
        ASSERT_TRUE(box_.WriteFile("/etc/halvermoot/korrel.conf",
                                   kKorrelComment + "[terminalserver]\nShutdownTool=" + kFakeShutdown + "\n"));
        std::ofstream(box_.Path("/etc/passwd"), std::ios::app)
            << "hvalice:x:" << kAlice << ":" << kUsers << "::" << kHome << ":/bin/sh\n";
        std::filesystem::create_directories(box_.Path(kHome));
        ASSERT_EQ(chown(box_.Path(kHome).c_str(), kAlice, kUsers), 0);

        // The fake tree, bound over the host's inside the sandbox only (a
        // host without USB has no such folder: a tmpfs holds the mount point).
        add_usb_fixture_tree(box_.Path("/tmp/usbfix"));
        Process bind = box_.Run({"/bin/sh", "-c",
                                 std::string("mount -t tmpfs hv-sysbus /sys/bus && mkdir -p /sys/bus/usb/devices && "
                                             "mount --bind /tmp/usbfix") +
                                     kFakeUsbBus + " /sys/bus/usb/devices"});
        ASSERT_EQ(bind.Wait(0ms), 0) << bind.Stderr();

        // The mount program records its arguments; the node is no real disk.
        ASSERT_TRUE(
            box_.WriteFile("/tmp/fake-mount", std::string("#!/bin/sh\necho \"$@\" >> ") + kMountCalls + "\nexit 0\n"));
        ASSERT_EQ(chmod(box_.Path("/tmp/fake-mount").c_str(), 0755), 0);
        Process over = box_.Run({"/bin/mount", "--bind", "/tmp/fake-mount", "/bin/mount"});
        ASSERT_EQ(over.Wait(0ms), 0) << over.Stderr();
        ASSERT_EQ(mknod(box_.Path("/dev/sdb1").c_str(), S_IFBLK | 0660, makedev(240, 0)), 0);

        MakeSession("/usr/bin/xterm");
        ASSERT_EQ(Call("SessionUser", {"uint32:44", "string:hvalice"}).status, 0);
    }

    // One run of the page; its output (each node's path and station text).
    std::string Page(const std::vector<std::string>& script) {
        std::vector<std::string> argv = {Binary("hvconsole_usb_page_driver")};
        argv.insert(argv.end(), script.begin(), script.end());
        Process page = box_.Run(argv, {}, 60s);
        EXPECT_EQ(page.Wait(0ms), 0) << page.Stderr();
        return page.Stdout();
    }

    // hvsessionctl as udev runs it for the partition below the hub.
    void PlugStick() {
        const std::map<std::string, std::string> env = {
            {"ACTION", "add"},      {"DEVNAME", "/dev/sdb1"},   {"DEVTYPE", "partition"}, {"ID_TYPE", "disk"},
            {"ID_FS_TYPE", "vfat"}, {"ID_FS_LABEL", "HVSTICK"}, {"DEVPATH", kBelowHub}};
        std::vector<std::string> argv = {"env", "-i"};
        for (const auto& [name, value] : env) argv.push_back(name + "=" + value);
        argv.push_back(Binary("hvsessionctl"));
        argv.push_back("-m");
        const BusReply reply = RunAs(argv, 0);
        EXPECT_EQ(reply.status, 0) << reply.err;
    }

    BusReply SetProperty(const std::string& group, const std::string& property, const std::string& value) {
        return RunAs({"dbus-send", "--system", "--print-reply=literal", "--reply-timeout=20000",
                      "--dest=com.Halvermoot.StationServer", "/com/Halvermoot/StationServer",
                      "com.Halvermoot.StationServer.SetGlobalPropertyUINT32", "uint32:" + group, "int32:" + property,
                      "uint32:" + value},
                     0);
    }
};

TEST_F(UsbPageE2e, AppliedHubDecidesTheOwnerAndDaemonSettingsSurvive) {
    const std::string shown = Page({"assign", kUsbHubPath, "44", "apply"});
    EXPECT_NE(shown.find(std::string(kUsbHubPath) + " Card 2, Station 12\n"), std::string::npos) << shown;
    EXPECT_EQ(box_.ReadFile("/etc/halvermoot/usb.conf"), std::string(kUsbHubPath) + " 44 " + kUsb2Serial + "\n");

    // The daemon writes korrel.conf between the two runs of the page.
    const BusReply set = SetProperty("2", "1", "45");
    ASSERT_EQ(set.status, 0) << set.err;
    Page({"default", "-4", "apply"});

    const std::string korrel = box_.ReadFile("/etc/halvermoot/korrel.conf");
    EXPECT_EQ(korrel.rfind(kKorrelComment + "[terminalserver]\nShutdownTool=", 0), 0u) << korrel;
    EXPECT_NE(korrel.find("DelayUntilShutdown=45\n"), std::string::npos) << korrel;
    EXPECT_NE(korrel.find("[usb]\ndefault=-4\n"), std::string::npos) << korrel;
    EXPECT_EQ(box_.ReadFile("/etc/halvermoot/usb.conf"), std::string(kUsbHubPath) + " 44 " + kUsb2Serial + "\n");

    // A stick below the hub is the station's user's.
    PlugStick();
    EXPECT_TRUE(wait_until(
        [&] {
            for (const SyslogRecord& r : box_.Log())
                if (r.message.find("Mount for user hvalice, session 44") != std::string::npos) return true;
            return false;
        },
        20s));
    EXPECT_TRUE(wait_until([&] { return box_.ReadFile(kMountCalls).find("uid=4100") != std::string::npos; }, 20s))
        << box_.ReadFile(kMountCalls);
    EXPECT_TRUE(DaemonAlive());
}

}  // namespace
