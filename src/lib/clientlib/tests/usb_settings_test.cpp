// Reading the console's USB assignments: usb.conf lines and usb/default.
#include <gtest/gtest.h>

#include "clientlib/usb_settings.h"
#include "temp_dir.h"

namespace {

// Checks two readers of console settings: one turns usb.conf into a list of port assignments, the
// other takes a single default from the usb group of a second file. Each test writes its text into
// a temporary folder and reads it back from there. Missing files are ordinary input for both.
struct Assignment {
    std::string path;
    int owner;
    std::string serial;
    bool operator==(const Assignment&) const = default;
};

// Copies the compared fields into a type with its own equality and keeps the order, so one vector
// comparison also checks the sequence.
std::vector<Assignment> plain(const std::vector<UsbPortAssignment>& entries) {
    std::vector<Assignment> result;
    for (const auto& e : entries) result.push_back({e.sysfs_path, e.owner, e.serial});
    return result;
}

// Three of the twelve lines survive. An owner of 0 is a valid entry, so usb4/4-1 stays, while the
// repeated usb2/2-1 keeps its first owner, 5. The line for 3-3 drops out because it has no serial.
TEST(UsbConf, KeepsGoodLinesInOrderAndSkipsTheRest) {
    TempDir dir;
    write_text(dir.File("usb.conf"),
               "/sys/bus/usb/devices/usb2/2-1 5 0000:00:1d.7\n"
               "\n"
               "   \t\n"
               "/sys/bus/usb/devices/usb1/1-2\t-4\tno_serial\n"
               "/sys/bus/usb/devices/ 7 short\n"             // names no port
               "/sys/bus/usb/dev 7 short\n"                  // shorter than the prefix
               "/etc/usb2/2-1/aaaaaaaaaaaaaaaaaaaaaa 3 x\n"  // not a USB port path
               "/sys/bus/usb/devices/usb3/3-1 five 0000:00:1d.0\n"
               "/sys/bus/usb/devices/usb3/3-2 99999999999 0000:00:1d.0\n"
               "/sys/bus/usb/devices/usb3/3-3 7\n"
               "/sys/bus/usb/devices/usb4/4-1 0 0000:00:1d.7\n"
               "/sys/bus/usb/devices/usb2/2-1 0 0000:00:1d.7");  // a repeated port, no newline at the end
    EXPECT_EQ(plain(read_usb_conf(dir.File("usb.conf"))),
              (std::vector<Assignment>{{"/sys/bus/usb/devices/usb2/2-1", 5, "0000:00:1d.7"},
                                       {"/sys/bus/usb/devices/usb1/1-2", -4, "no_serial"},
                                       {"/sys/bus/usb/devices/usb4/4-1", 0, "0000:00:1d.7"}}));
}

TEST(UsbConf, MissingFileHoldsNoAssignment) {
    TempDir dir;
    EXPECT_TRUE(read_usb_conf(dir.File("usb.conf")).empty());
}

TEST(UsbDefault, ReadFromTheUsbGroup) {
    TempDir dir;
    const std::string korrel = dir.File("korrel.conf");
    EXPECT_EQ(read_usb_default(korrel), std::nullopt);
    write_text(korrel, "[video]\ndefault=9\n");
    // The same key in another group does not count, and the result is empty rather than some
    // number.
    EXPECT_EQ(read_usb_default(korrel), std::nullopt);
    write_text(korrel, "[usb]\ndefault=-3\n");
    EXPECT_EQ(read_usb_default(korrel), -3);
    write_text(korrel, "[usb]\ndefault=412\n");
    EXPECT_EQ(read_usb_default(korrel), 412);
}

}  // namespace
