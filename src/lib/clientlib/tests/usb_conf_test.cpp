// The USB assignment file module over a fake sysfs tree and its own usb.conf.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "clientlib/usb_conf.h"
#include "clientlib/usb_conf_line.h"
#include "fake_usb_sysfs.h"
#include "temp_dir.h"

namespace {

// Checks how usb.conf lines and a sysfs tree are turned into assignments, serials, interface paths
// and open input devices. A line holds a path, a code and mostly a serial; lookups compare the
// path in its bus form, and appending adds the serial of the root hub. Station queries go from a
// code to the paths assigned to it, then down the tree to interfaces of a given class. The
// UsbConfFiles value carries both the file and the folder that stands in for the filesystem root.
// Returned paths come without that folder.
const std::string kBus = "/sys/bus/usb/devices/";

// A sysfs USB tree in a temporary folder, with the file beside it.
class FakeSysfs : public ::testing::Test {
protected:
    // Only usb2 has devices below it: hub 2-1 leads to 2-1.3, with interfaces of class 03 and 08,
    // and to 2-1.4, a device of class ef. The other root hubs vary the serial and the gaps in the
    // numbering.
    FakeSysfs() {
        files_.root = dir_.Path();
        files_.conf = dir_.File("usb.conf");
        Node("usb2", {{"serial", "0000:00:1d.7\n"}, {"bDeviceClass", "09\n"}});
        Node("usb2/2-0:1.0", {{"bInterfaceClass", "09\n"}});
        Node("usb2/2-1", {{"bDeviceClass", "09\n"}});
        Node("usb2/2-1/2-1:1.0", {{"bInterfaceClass", "09\n"}});
        Node("usb2/2-1/2-1.3", {{"bDeviceClass", "00\n"}});
        // The event number is taken from the name of the input entry, so this interface leads to
        // /dev/input/event7.
        Node("usb2/2-1/2-1.3/2-1.3:1.0", {{"bInterfaceClass", "03\n"}, {"input:event7/dev", "13:71\n"}});
        Node("usb2/2-1/2-1.3/2-1.3:1.1", {{"bInterfaceClass", "08\n"}});
        Node("usb2/2-1/2-1.4", {{"bDeviceClass", "ef\n"}});
        Node("usb2/2-1/2-1.4/2-1.4:1.0", {{"bInterfaceClass", "03\n"}});
        Node("usb1", {{"bDeviceClass", "09\n"}});                  // no serial file
        Node("usb3", {{"serial", ""}, {"bDeviceClass", "09\n"}});  // empty serial
        // usb4 is missing: bus numbers have gaps.
        Node("usb5", {{"serial", "MOVED\x01tail\n"}, {"bDeviceClass", "09\n"}});
        // A hex escape runs on for as long as hex digits follow. Z is not one, so \xa9 ends where
        // it should and the Z stays a separate character.
        Node("usb6", {{"serial", "XY\xc3\xa9Z\n"}, {"bDeviceClass", "09\n"}});
    }

    void Node(const std::string& path, const std::map<std::string, std::string>& attributes) {
        add_fake_usb_node(dir_.Path(), path, attributes);
    }

    TempDir dir_;
    UsbConfFiles files_;
};

TEST(UsbConfLine, SplitsAsEveryReaderDoes) {
    struct Case {
        std::string line;
        // Counts the leading fields that could be read, and parsing stops at the first bad one.
        // "5x ser" after a path gives 1, with code 0 and an empty serial, although a third word is
        // there.
        int fields;
        std::string path;
        int code;
        std::string serial;
        bool too_long;
    };
    const std::string long_line(5000, 'a');
    // Runs of blanks and tabs separate fields and a fourth word is ignored. 99999999999 does not
    // fit an int, so it counts as an unreadable code and is not clipped.
    const Case cases[] = {
        {"/sys/bus/usb/devices/usb2/2-1 -3 0000:00:1d.7", 3, "/sys/bus/usb/devices/usb2/2-1", -3, "0000:00:1d.7",
         false},
        {"  /sys/bus/usb/devices/usb2/2-1 \t  17\t\t ser  extra\r", 3, "/sys/bus/usb/devices/usb2/2-1", 17, "ser",
         false},
        {"/sys/bus/usb/devices/usb2/2-1 5", 2, "/sys/bus/usb/devices/usb2/2-1", 5, "", false},
        {"/sys/bus/usb/devices/usb2/2-1 5x ser", 1, "/sys/bus/usb/devices/usb2/2-1", 0, "", false},
        {"/sys/bus/usb/devices/usb2/2-1 99999999999 ser", 1, "/sys/bus/usb/devices/usb2/2-1", 0, "", false},
        {"   ", 0, "", 0, "", false},
        {long_line, 0, "", 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        const UsbConfLine line = parse_usb_conf_line(c.line);
        EXPECT_EQ(line.fields, c.fields);
        EXPECT_EQ(line.path, c.path);
        EXPECT_EQ(line.code, c.code);
        EXPECT_EQ(line.serial, c.serial);
        EXPECT_EQ(line.too_long, c.too_long);
    }
}

// The console's lookup and the daemon's reader take the same lines, except
// that the daemon keys its entries on the serial, so a line of path and code
// only assigns for the lookup alone.
TEST(UsbConfReaders, AgreeOnEveryLineWithASerial) {
    TempDir dir;
    const std::string conf = dir.File("usb.conf");
    const std::string hidden = "/sys/bus/usb/devices/usb1/1-1 7 tail";
    // Cut at the limit, the tail of this line would read as a line of its own.
    const std::string too_long = std::string(5000 - hidden.size() - 1, 'x') + " " + hidden;
    write_text(conf,
               "/sys/bus/usb/devices/usb2/2-2 5\n"                     // two fields
               "/sys/bus/usb/devices/usb2/2-3 five ser\n"              // bad code
                   + too_long + "\n" +                                 // 5,000 characters
                   "/sys/bus/usb/devices/usb2/2-4      -4      ser\n"  // the tool's spacing
                   "/sys/bus/usb/devices/usb2/2-5 6 ser\n"
                   "/sys/bus/usb/devices/usb2/2-5 9 ser\n"    // a second line for one path
                   "/sys/bus/usb/devices/usb2/2-6 12 last");  // no line end
    const UsbConfFiles files{conf, ""};
    struct Expected {
        int lookup;
        int daemon;
    };
    // A 0 means no assignment. The two-field line for 2-2 gives 5 to the lookup and nothing to the
    // daemon, and the first line for 2-5 wins in both, so 6 and not 9.
    const std::map<std::string, Expected> expected = {
        {"/sys/bus/usb/devices/usb2/2-2", {5, 0}}, {"/sys/bus/usb/devices/usb2/2-3", {0, 0}},
        {"/sys/bus/usb/devices/usb1/1-1", {0, 0}}, {"/sys/bus/usb/devices/usb2/2-4", {-4, -4}},
        {"/sys/bus/usb/devices/usb2/2-5", {6, 6}}, {"/sys/bus/usb/devices/usb2/2-6", {12, 12}},
    };
    std::map<std::string, int> daemon;
    for (const UsbPortAssignment& entry : read_usb_conf(conf)) {
        // emplace reports false for a path that is already there, so the reader itself has to drop
        // the second line for 2-5.
        EXPECT_TRUE(daemon.emplace(entry.sysfs_path, entry.owner).second) << entry.sysfs_path;
    }
    for (const auto& [path, code] : expected) {
        EXPECT_EQ(usb_conf_lookup(path, files), code.lookup) << path;
        const auto found = daemon.find(path);
        EXPECT_EQ(found == daemon.end() ? 0 : found->second, code.daemon) << path;
    }
    // The loop above reads a missing entry as 0 and looks only at the expected paths. The count
    // rules out extra entries: just 2-4, 2-5 and 2-6 remain.
    EXPECT_EQ(daemon.size(), 3u);
}

TEST(UsbConfLookup, ComparesTheWholeRewrittenPath) {
    TempDir dir;
    const UsbConfFiles files{dir.File("usb.conf"), ""};
    EXPECT_EQ(usb_conf_lookup(kBus + "usb2/2-1", files), 0);  // no file
    write_text(files.conf, "/sys/bus/usb/devices/usb2/2-1 -3 0000:00:1d.7\n");
    // 2-1.3 and 2-10 both start with the stored 2-1, and usb2 is its parent; a comparison by
    // prefix would wrongly assign them.
    const std::pair<std::string, int> cases[] = {
        {"/sys/devices/pci0000:00/0000:00:1d.0/usb2/2-1", -3},
        {kBus + "usb2/2-1", -3},
        {kBus + "usb2/2-1.3", 0},
        {kBus + "usb2/2-10", 0},
        {kBus + "usb2", 0},
    };
    for (const auto& [path, code] : cases) {
        EXPECT_EQ(usb_conf_lookup(path, files), code) << path;
        // For a path without a line the code asked about is 0, and the answer must be true: being
        // unassigned counts as having code 0.
        EXPECT_TRUE(usb_conf_is_assigned(path, code, files)) << path;
    }
    EXPECT_EQ(usb_sysfs_bus_path("/sys/devices/pci0000:00/0000:00:1d.0/usb2/2-1"), kBus + "usb2/2-1");
    // A path with no USB bus part comes back unchanged.
    EXPECT_EQ(usb_sysfs_bus_path("/dev/sdb1"), "/dev/sdb1");
}

// Only the root hub's part of the path matters. usb5/5-1 does not exist in the tree, yet it gets
// the serial of usb5.
TEST_F(FakeSysfs, RootSerial) {
    const std::pair<std::string, std::string> cases[] = {
        {kBus + "usb2/2-1/2-1.3", "0000:00:1d.7"},
        {kBus + "usb2", "0000:00:1d.7"},
        {"/sys/devices/pci0000:00/0000:00:1d.0/usb2/2-1", kUsbNoSerial},  // read as given, not rewritten
        {kBus + "usb5/5-1", "MOVED"},                                     // cut at a control byte
        {kBus + "usb6", "XY"},                                            // cut at a non-ASCII byte
        {kBus + "usb1/1-1", kUsbNoSerial},                                // no serial file
        {kBus + "usb3", kUsbNoSerial},                                    // empty serial file
        {kBus + "usb9/9-1", kUsbNoSerial},                                // no such hub
        {"/sys/usb", kUsbNoSerial},                                       // shorter than the skipped part
        {kBus, kUsbNoSerial},                                             // no hub component
    };
    for (const auto& [path, serial] : cases) EXPECT_EQ(usb_root_serial(path, files_), serial) << path;
}

TEST_F(FakeSysfs, AppendRefusesAnAssignedPath) {
    // The path is rewritten to its bus form before the serial is read. In the form given here it
    // would yield no serial, as RootSerial shows.
    EXPECT_TRUE(usb_conf_append("/sys/devices/pci0000:00/0000:00:1d.0/usb2/2-1", -3, files_));
    EXPECT_EQ(read_text(files_.conf), kBus + "usb2/2-1 -3 0000:00:1d.7\n");
    EXPECT_FALSE(usb_conf_append(kBus + "usb2/2-1", 5, files_));
    EXPECT_TRUE(usb_conf_append(kBus + "usb1/1-1", 0, files_));
    EXPECT_TRUE(usb_conf_append(kBus + "usb1/1-1", 17, files_));  // its only line has code 0
    // Written as given, this path would put a second line into the file. It is refused, and the
    // comparison below shows that the file did not change.
    EXPECT_FALSE(usb_conf_append(kBus + "usb2/2-2 9 x\n/sys/bus/usb/devices/usb2/2-3", 4, files_));
    EXPECT_EQ(read_text(files_.conf),
              kBus + "usb2/2-1 -3 0000:00:1d.7\n" + kBus + "usb1/1-1 0 no_serial\n" + kBus + "usb1/1-1 17 no_serial\n");
    // Lookup stops at the first line for the path, so it answers 0 even though a later line says
    // 17.
    EXPECT_EQ(usb_conf_lookup(kBus + "usb1/1-1", files_), 0);
    EXPECT_EQ(usb_conf_remove(files_), 0);
    // The file is already gone, so a second removal reports -1.
    EXPECT_EQ(usb_conf_remove(files_), -1);
    // The parent folder does not exist, so the file cannot be created and the append fails.
    EXPECT_FALSE(usb_conf_append(kBus + "usb2/2-1", 5, UsbConfFiles{dir_.File("no/such/usb.conf"), files_.root}));
}

TEST_F(FakeSysfs, RebaseFollowsTheSerialAcrossBusGaps) {
    std::string hub;
    EXPECT_EQ(usb_find_root_by_serial("MOVED", hub, files_), 5);  // behind usb1 and usb3 without serials
    EXPECT_EQ(hub, kBus + "usb5");
    // A failed search also clears the hub left over from the previous call.
    EXPECT_EQ(usb_find_root_by_serial("unknown", hub, files_), 0);
    EXPECT_EQ(hub, "");

    // Each row holds the serial, the old path, the return value and the path afterwards. Moving
    // from bus 2 to 5 changes the bus number in each component and keeps the ports: usb2/2-1/2-1.3
    // becomes usb5/5-1/5-1.3. The old path need not exist, as usb7/7-2 shows, and an unknown
    // serial leaves the path alone.
    const std::tuple<std::string, std::string, int, std::string> cases[] = {
        {"MOVED", kBus + "usb2/2-1/2-1.3", 0, kBus + "usb5/5-1/5-1.3"},
        {"MOVED", "/sys/devices/pci0000:00/0000:00:1d.0/usb2/2-1/2-1:1.0", 0, kBus + "usb5/5-1/5-1:1.0"},
        {"MOVED", kBus + "usb2", 0, kBus + "usb5"},
        {"0000:00:1d.7", kBus + "usb2", 0, kBus + "usb2"},
        {"0000:00:1d.7", kBus + "usb7/7-2", 0, kBus + "usb2/2-2"},
        {"unknown", kBus + "usb2/2-1", -1, kBus + "usb2/2-1"},
    };
    for (const auto& [serial, path, answer, result] : cases) {
        // The path is rewritten in place, so each constant case needs its own copy.
        std::string moved = path;
        EXPECT_EQ(usb_rebase_path(serial, moved, files_), answer) << path;
        EXPECT_EQ(moved, result) << path;
    }
}

// From usb2 the scan goes down through hub 2-1 to 2-1.3, whose class 00 leaves the choice to its
// interfaces; for class 3 only 1.0 matches. A path that is itself an interface is tested directly,
// and a missing one gives an empty list.
TEST_F(FakeSysfs, ScanFollowsTheDeviceClasses) {
    const std::tuple<std::string, int, UsbPathList> cases[] = {
        // A composite device of class ef yields nothing; class 00 its matching interfaces.
        {kBus + "usb2", 3, {kBus + "usb2/2-1/2-1.3/2-1.3:1.0"}},
        {kBus + "usb2/2-1/2-1.4", 3, {}},
        {kBus + "usb2/2-1/2-1.3", 8, {kBus + "usb2/2-1/2-1.3/2-1.3:1.1"}},
        // Class 9 finds the root hub's own interface but not another hub's.
        {kBus + "usb2", 9, {kBus + "usb2/2-0:1.0"}},
        {kBus + "usb2/2-1/2-1.3/2-1.3:1.0", 3, {kBus + "usb2/2-1/2-1.3/2-1.3:1.0"}},
        {kBus + "usb9", 3, {}},
    };
    for (const auto& [path, interface_class, expected] : cases) {
        UsbPathList list;
        usb_scan_interface_class(path, interface_class, list, files_);
        EXPECT_EQ(list, expected) << path << " class " << interface_class;
    }
}

TEST_F(FakeSysfs, StationPathsHoldAtMostTheSlots) {
    Node("usb2/2-2", {{"bDeviceClass", "00\n"}});
    // Numbers from 100 to 169 all have three digits, so sorting by name and by number gives the
    // same order.
    for (int i = 0; i < 70; ++i) Node("usb2/2-2/2-2:1." + std::to_string(100 + i), {{"bInterfaceClass", "03\n"}});
    write_text(files_.conf, kBus + "usb2/2-2 17 0000:00:1d.7\n" + kBus + "usb2/2-1 17 0000:00:1d.7\n" + kBus +
                                "usb2/2-1/2-1.3 18 0000:00:1d.7\n");
    UsbPathList paths = usb_conf_station_paths(17, 3, files_);
    // The 70 matches exceed the slots. The list keeps 1.100 to 1.163, which is 64 entries, and the
    // second line for station 17 finds no room left.
    ASSERT_EQ(paths.size(), kUsbListSlots);
    EXPECT_EQ(paths.front(), kBus + "usb2/2-2/2-2:1.100");
    EXPECT_EQ(paths.back(), kBus + "usb2/2-2/2-2:1.163");
    free_path_list(paths);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(usb_conf_station_paths(18, 3, files_), UsbPathList{kBus + "usb2/2-1/2-1.3/2-1.3:1.0"});
    EXPECT_TRUE(usb_conf_station_paths(18, 3, UsbConfFiles{dir_.File("none"), files_.root}).empty());
}

// A line of path and code without a serial assigns as a whole line does; a
// line whose code cannot be read is passed over.
TEST_F(FakeSysfs, LinesWithoutASerialAssignToo) {
    // The unreadable line for 2-1.4 does not claim the path, so the good line after it still gives
    // 19. The last line has no line end and must count too.
    write_text(files_.conf, kBus + "usb2/2-1/2-1.3 18\n" + kBus + "usb2/2-1/2-1.4 nineteen\n" + kBus +
                                "usb2/2-1/2-1.4 19 0000:00:1d.7\n" + kBus + "usb2/2-1   -3");
    const std::pair<std::string, int> lookups[] = {
        {kBus + "usb2/2-1/2-1.3", 18},
        {"/sys/devices/pci0000:00/0000:00:1d.0/usb2/2-1/2-1.3", 18},
        {kBus + "usb2/2-1/2-1.4", 19},
        {kBus + "usb2/2-1", -3},
    };
    for (const auto& [path, code] : lookups) EXPECT_EQ(usb_conf_lookup(path, files_), code) << path;
    EXPECT_EQ(usb_conf_station_paths(18, 3, files_), UsbPathList{kBus + "usb2/2-1/2-1.3/2-1.3:1.0"});
    // A negative code selects lines like a positive one. It is assigned to hub 2-1, so the scan
    // reaches the class 08 interface of the device below.
    EXPECT_EQ(usb_conf_station_paths(-3, 8, files_), UsbPathList{kBus + "usb2/2-1/2-1.3/2-1.3:1.1"});
}

TEST_F(FakeSysfs, InputEventsOfAStation) {
    std::string node;
    EXPECT_EQ(find_input_event_node(kBus + "usb2/2-1/2-1.3/2-1.3:1.0", node, files_), 1);
    EXPECT_EQ(node, "/dev/input/event7");
    // This interface exists but has no input entry, and it gives 0 just as the missing path below
    // does.
    EXPECT_EQ(find_input_event_node(kBus + "usb2/2-1/2-1.4/2-1.4:1.0", node, files_), 0);
    EXPECT_EQ(find_input_event_node(kBus + "usb9", node, files_), 0);

    write_text(files_.conf, kBus + "usb2/2-1/2-1.3 18 0000:00:1d.7\n");
    UsbFdList missing = usb_open_station_input_events(18, files_);
    // A node that was found but not opened takes a slot as -1, while 0 marks the end of the list.
    EXPECT_EQ(missing[0], -1);  // the node cannot be opened
    EXPECT_EQ(missing[1], 0);

    // The device node is opened below the fake root as well, so an ordinary empty file can play
    // the input device.
    std::filesystem::create_directories(dir_.Path() + "/dev/input");
    write_text(dir_.Path() + "/dev/input/event7", "");
    UsbFdList fds = usb_open_station_input_events(18, files_);
    ASSERT_GT(fds[0], 0);
    EXPECT_EQ(fds[1], 0);
    // The descriptor must be non-blocking, so a read with no input waiting returns at once.
    EXPECT_NE(fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
    // Closing the list also resets its slots to 0, so the number is kept here to ask the kernel
    // whether it was really closed.
    const int fd = fds[0];
    close_fd_list(fds);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(fds[0], 0);
}

}  // namespace
