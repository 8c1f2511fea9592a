// Who owns a volume: usb.conf assignments, usb/default and the forwarding
// table of the remote USB host controller.
#include <gtest/gtest.h>

#include "temp_dir.h"
#include "usb/usb_mount_manager.h"

namespace {

const char* const kPort21 = "/sys/bus/usb/devices/usb2/2-1 5 0000:00:1d.7\n";
const char* const kHostPath = "/devices/pci0000:00/0000:00:1d.7/usb2/2-1/2-1:1.0/host6";
const char* const kNoFile = nullptr;

struct OwnerCase {
    const char* name;
    const char* usb_conf;     // null: no file
    const char* korrel_conf;  // null: no file
    const char* remote_hcd;   // null: no file
    std::string path;
    int owner;
};

void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.name; }

// Every file of the manager in the test's folder; no tool can run.
UsbMountSettings settings_in(const TempDir& dir) {
    UsbMountSettings s;
    s.usb_conf = dir.File("usb.conf");
    s.korrel_conf = dir.File("korrel.conf");
    s.remote_hcd_sessions = dir.File("remote-hcd.sessions");
    s.assignment_file = dir.File("korrel_assigment.usb");
    s.mount_program = s.umount_program = dir.File("no-such-program");
    s.shared_media_base = dir.File("media");
    return s;
}

class FindOwner : public ::testing::TestWithParam<OwnerCase> {
protected:
    UsbMountSettings Settings(const OwnerCase& c) {
        UsbMountSettings s = settings_in(dir_);
        if (c.usb_conf) write_text(s.usb_conf, c.usb_conf);
        if (c.korrel_conf) write_text(s.korrel_conf, c.korrel_conf);
        if (c.remote_hcd) write_text(s.remote_hcd_sessions, c.remote_hcd);
        return s;
    }
    TempDir dir_;
};

TEST_P(FindOwner, Owner) {
    const OwnerCase& c = GetParam();
    UsbMountManager manager(Settings(c));
    EXPECT_EQ(manager.FindOwnerSession(c.path), c.owner);
    // Nothing is left locked, whatever the files held.
    EXPECT_EQ(manager.FindOwnerSession(c.path), c.owner);
}

std::string big_remote_table() {
    std::string text;
    while (text.size() < kRemoteHcdSessionsMaxBytes) text += "vhci_hcd.0/usb9/9-9 401\n";
    return text + "vhci_hcd.0/usb3/3-1 420\n";
}

const OwnerCase kOwnerCases[] = {
    {"PortAssignment", kPort21, kNoFile, kNoFile, kHostPath, 5},
    {"OtherPortWithSamePrefix", kPort21, kNoFile, kNoFile, "/devices/pci0000:00/0000:00:1d.7/usb2/2-10/2-10:1.0/host6",
     -2},
    {"OtherRootHubSerial", kPort21, kNoFile, kNoFile, "/devices/pci0000:00/0000:00:1a.0/usb2/2-1/2-1:1.0", -2},
    {"AssignmentZeroGivesDefault", "/sys/bus/usb/devices/usb2/2-1 0 0000:00:1d.7\n", "[usb]\ndefault=7\n", kNoFile,
     kHostPath, 7},
    {"NoMatchGivesDefault", kNoFile, "[usb]\ndefault=-3\n", "", kHostPath, -3},
    {"NoDefaultMeansConsoleUser", kNoFile, "[video]\nEnableOp4=true\n", kNoFile, kHostPath, -2},
    // The console's lookup takes the first line of a path, so the daemon does too.
    {"FirstLineWins", "/sys/bus/usb/devices/usb2/2-1 5 0000:00:1d.7\n/sys/bus/usb/devices/usb2/2-1 6 0000:00:1d.7\n",
     kNoFile, kNoFile, kHostPath, 5},
    {"FirstLineWinsWhateverItsSerial",
     "/sys/bus/usb/devices/usb2/2-1 5 0000:00:1d.7\n/sys/bus/usb/devices/usb2/2-1 6 0000:00:1a.0\n", kNoFile, kNoFile,
     "/devices/pci0000:00/0000:00:1a.0/usb2/2-1/2-1:1.0", -2},
    {"PortBehindHubOverHub",
     "/sys/bus/usb/devices/usb2/2-1 5 0000:00:1d.7\n/sys/bus/usb/devices/usb2/2-1/2-1.4 9 0000:00:1d.7\n", kNoFile,
     kNoFile, "/devices/pci0000:00/0000:00:1d.7/usb2/2-1/2-1.4/2-1.4:1.0/host7", 9},
    {"OtherPortBehindHubGetsHub",
     "/sys/bus/usb/devices/usb2/2-1 5 0000:00:1d.7\n/sys/bus/usb/devices/usb2/2-1/2-1.4 9 0000:00:1d.7\n", kNoFile,
     kNoFile, "/devices/pci0000:00/0000:00:1d.7/usb2/2-1/2-1.2/2-1.2:1.0/host7", 5},
    {"ShortLineIsSkipped", "/sys/bus 5 x\n/sys/bus/usb/devices/usb2/2-1 5 0000:00:1d.7\n", kNoFile, kNoFile, kHostPath,
     5},
    {"ForwardedLaterPairWins", kNoFile, kNoFile, "vhci_hcd.0/usb3/3-1 410\nusb3/3-1 420\n",
     "/devices/platform/vhci_hcd.0/usb3/3-1/3-1:1.0/host8", 420},
    {"ForwardedWholeComponentsOnly", kNoFile, "[usb]\ndefault=-4\n", "usb3/3-1 410\n",
     "/devices/platform/vhci_hcd.0/usb3/3-11/3-11:1.0/host8", -4},
    {"ForwardedZeroGivesDefault", kNoFile, "[usb]\ndefault=12\n", "usb3/3-1 0\n",
     "/devices/platform/vhci_hcd.0/usb3/3-1/3-1:1.0/host8", 12},
    {"ForwardedBadPairEndsTheTable", kNoFile, kNoFile, "usb3/3-1 410\nusb3/3-2 x\nusb3/3-1 999\n",
     "/devices/platform/vhci_hcd.0/usb3/3-1/3-1:1.0/host8", 410},
    {"PortAssignmentBeforeForwarding", kPort21, kNoFile, "usb2/2-1 420\n", kHostPath, 5},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindOwner, ::testing::ValuesIn(kOwnerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindOwnerBounded, TableBeyondItsLimitIsCut) {
    TempDir dir;
    UsbMountSettings s = settings_in(dir);
    write_text(s.remote_hcd_sessions, big_remote_table());
    UsbMountManager manager(s);
    EXPECT_EQ(manager.FindOwnerSession("/devices/platform/vhci_hcd.0/usb3/3-1/3-1:1.0/host8"), -2);
    EXPECT_EQ(manager.FindOwnerSession("/devices/platform/vhci_hcd.0/usb9/9-9/9-9:1.0/host8"), 401);
}

}  // namespace
