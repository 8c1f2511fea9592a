// The rules of a mount: accepted volumes, directory names, options, and how
// assigned port paths are found in a device path.
#include <gtest/gtest.h>

#include "usb/mount_rules.h"

namespace {

TEST(MountOptions, ForAUserOrForAllUsers) {
    struct Case {
        const char* type;
        std::optional<MountOwnerIds> owner;
        bool read_only;
        const char* expected;
    };
    const Case cases[] = {
        {"vfat", MountOwnerIds{1000, 100}, false, "flush,user,uid=1000,gid=100,nosuid,nodev,rw,uhelper=korrel"},
        {"ext4", MountOwnerIds{1000, 100}, false, "nosuid,nodev,rw,uhelper=korrel"},
        {"ext3", std::nullopt, true, "users,nosuid,nodev,ro,uhelper=korrel"},
        {"vfat", std::nullopt, false,
         "users,flush,uid=65534,gid=65534,fmask=111,dmask=000,nosuid,nodev,rw,uhelper=korrel"},
        {"vfat", MountOwnerIds{0, 0}, true, "flush,user,uid=0,gid=0,nosuid,nodev,ro,uhelper=korrel"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(build_mount_options(c.type, c.owner, c.read_only), c.expected) << c.type;
    }
}

TEST(MountDirName, LabelBecomesOnePathComponent) {
    const std::pair<std::string, std::string> cases[] = {
        {"STICK", "STICK"},
        {"a/b", "a_b"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {"../../etc", ".._.._etc"},
        {"...", "..."},
        {"line\nbreak\t\x7f", "line_break__"},
        {"$(touch x);`id` -rf", "$(touch x);`id` -rf"},  // only ever an argument of its own
    };
    for (const auto& [label, name] : cases) EXPECT_EQ(mount_dir_name(label), name) << label;
}

TEST(PathComponents, WholeComponentsOnly) {
    const std::string port = "0000:00:1d.7/usb2/2-1";
    struct Case {
        std::string path;
        bool found;
    };
    const Case cases[] = {
        {"/devices/pci0000:00/0000:00:1d.7/usb2/2-1/2-1:1.0/host6", true},
        {"/devices/pci0000:00/0000:00:1d.7/usb2/2-1", true},
        {"/devices/pci0000:00/0000:00:1d.7/usb2/2-1:1.0/host6", true},
        {"/devices/pci0000:00/0000:00:1d.7/usb2/2-10/2-10:1.0/host6", false},
        {"/devices/pci0000:00/10000:00:1d.7/usb2/2-1/host6", false},
        {"0000:00:1d.7/usb2/2-1/host6", false},  // never at the very start
        // A second occurrence counts when the first is no whole component.
        {"/x/0000:00:1d.7/usb2/2-12/0000:00:1d.7/usb2/2-1/y", true},
    };
    for (const Case& c : cases) EXPECT_EQ(path_has_components(c.path, port), c.found) << c.path;
    EXPECT_FALSE(path_has_components("/a/b", ""));
}

TEST(VolumeRefusal, TypesThatAreNoPlainName) {
    for (const char* type : {"", "-o", "vfat,exec", "fuse.sshfs", "VFAT", "ext4/../x", "9p", "vfat ", "a-b"}) {
        EXPECT_NE(volume_refusal("/dev/null", type), nullptr) << type;
    }
    EXPECT_NE(volume_refusal("/dev/null", std::string(32, 'a')), nullptr);
}

TEST(VolumeRefusal, DevicesThatAreNoBlockDeviceUnderDev) {
    const char* devices[] = {
        "-T/tmp/fstab",        // an option to the mount program
        "--bind",              //
        "/tmp/disk.img",       // not under /dev
        "dev/sdb1",            // relative
        "/dev/null",           // a character device
        "/dev/../etc/passwd",  // leaves /dev
        "/dev//null",          // not the node's own path
        "/dev/./null",         //
        "/dev/no-such-node",   //
        "/dev/fd/0",           // a symbolic link
        "/dev",                //
    };
    for (const char* device : devices) EXPECT_NE(volume_refusal(device, "vfat"), nullptr) << device;
}

}  // namespace
