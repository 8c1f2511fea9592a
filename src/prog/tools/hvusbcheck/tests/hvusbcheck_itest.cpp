// hvusbcheck run for real in a sandbox, with a made-up USB tree over "/sys"
// and usb.conf in the sandbox's own /etc.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sample_usb_host.h"
#include "sandbox.h"
#include "temp_dir.h"

namespace {

using namespace hvtest;

constexpr const char* kConf = "/etc/halvermoot/usb.conf";

const std::string kUsage = " [OPTION] \nValidate Halvermoot usb assignement files \n\nOptions:   \n"
                           "  -t      \ttest serial numbers \n  -a      \tadd serial numbers \n"
                           "  -f FILE \tuse this FILE \n  -h      \tthis help \n\n";
const std::string kReadError = "ERROR: can't read configuration file \n";

// One sandbox and one tree for the whole suite; each case writes its own file.
class UsbCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        tree_ = new FakeUsbTree(dir_->Path());
        add_sample_usb_host(*tree_);
        SandboxOptions options;
        options.sys_tree = tree_->SysRoot();
        box_ = new Sandbox(options);
    }
    static void TearDownTestSuite() {
        delete box_;
        delete tree_;
        delete dir_;
    }
    void SetUp() override {
        std::error_code ignored;
        std::filesystem::remove(box_->Path(kConf), ignored);
    }

    static Process Check(std::vector<std::string> args) {
        args.insert(args.begin(), Binary("hvusbcheck"));
        return box_->Run(args);
    }

    static inline TempDir* dir_ = nullptr;
    static inline FakeUsbTree* tree_ = nullptr;
    static inline Sandbox* box_ = nullptr;
};

struct CheckCase {
    const char* name;
    std::vector<std::string> args;
    const char* conf;  // null: no file
    int status;
    std::string out;      // "USAGE": the usage text
    const char* after;    // the file afterwards; null: unchanged (or still missing)
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class UsbCheckCases : public UsbCheckTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(UsbCheckCases, StatusOutputAndFile) {
    const CheckCase& c = GetParam();
    if (c.conf) {
        ASSERT_TRUE(box_->WriteFile(kConf, c.conf));
    }
    Process p = Check(c.args);
    EXPECT_EQ(p.Wait(0ms), c.status);
    EXPECT_EQ(p.Stdout(), c.out == "USAGE" ? "Usage:  " + Binary("hvusbcheck") + kUsage : c.out);
    if (c.after) {
        EXPECT_EQ(box_->ReadFile(kConf), c.after);
    } else if (c.conf) {
        EXPECT_EQ(box_->ReadFile(kConf), c.conf);
    } else {
        EXPECT_FALSE(box_->Exists(kConf));
    }
}

// A line whose controller is bus 2 in the file but bus 3 today.
const char* const kMovedLine = "/sys/bus/usb/devices/usb2/2-1 17 0000:00:1d.7\n";
const char* const kGoodLines =
    "/sys/bus/usb/devices/usb3/3-1 17 0000:00:1d.7\n"
    "/sys/bus/usb/devices/usb1/1-1 -3 0000:00:1a.0\n"
    "/sys/bus/usb/devices/usb3/3-1/3-1.3:1.0 5 0000:00:1d.7\n";

const CheckCase kCheckCases[] = {
    {"TestGoodSerials", {"-t"}, kGoodLines, 0, "", nullptr},
    {"TestTwoFieldLine", {"-t"}, "/sys/bus/usb/devices/usb3/3-1 17\n", 255, "1 errors in 1 entries\n", nullptr},
    {"TestMovedSerial", {"-t"}, kMovedLine, 255, "1 errors in 1 entries\n", nullptr},
    {"TestCountsBlankEntries", {"-t"}, "\n/sys/bus/usb/devices/usb3/3-1 17\n   \n", 255, "1 errors in 3 entries\n",
     nullptr},
    {"TestNoSerialWithoutHub", {"-t"}, "/sys/bus/usb/devices/usb9/9-1 17 no_serial\n", 0, "", nullptr},
    {"TestMissingFile", {"-t"}, nullptr, 255, kReadError, nullptr},
    {"RewriteMovesOntoTodaysBus", {}, kMovedLine, 0, "", "/sys/bus/usb/devices/usb3/3-1   17   0000:00:1d.7 \n"},
    {"RewriteMovesEveryComponent", {}, "/sys/bus/usb/devices/usb2/2-1/2-1.2/2-1.2:1.0 -4 0000:00:1d.7\n", 0, "",
     "/sys/bus/usb/devices/usb3/3-1/3-1.2/3-1.2:1.0   -4   0000:00:1d.7 \n"},
    {"RewriteKeepsUnknownSerial", {}, "/sys/bus/usb/devices/usb5/5-1 9 0000:00:99.0\n", 0, "",
     "/sys/bus/usb/devices/usb5/5-1   9   0000:00:99.0 \n"},
    {"RewriteDropsLinesWithoutOwnSerial",
     {},
     "/sys/bus/usb/devices/usb7/7-1 3 no_serial\n"
     "/sys/bus/usb/devices/usb4/4-1 402 hvhci_hcd.0\n"
     "/sys/bus/usb/devices/usb4/4-2 403 hvhci_hcX\n"
     "/sys/bus/usb/devices/usb1/1-1 -3\n"
     "/sys/bus/usb/devices/usb1\n"
     "\n"
     "/sys/bus/usb/devices/usb2/2-1 17 0000:00:1d.7\n",
     0, "", "/sys/bus/usb/devices/usb3/3-1   17   0000:00:1d.7 \n"},
    {"RewriteAddsSerials", {"-a"}, "/sys/bus/usb/devices/usb1/1-1 -3\n/sys/bus/usb/devices/usb8/8-1 6\n", 0, "",
     "/sys/bus/usb/devices/usb1/1-1   -3   0000:00:1a.0 \n/sys/bus/usb/devices/usb8/8-1   6   no_serial \n"},
    {"RewriteMissingFile", {}, nullptr, 255, kReadError, nullptr},
    {"UnknownOption", {"-x"}, kMovedLine, 254, "USAGE", nullptr},
    {"Help", {"-h"}, kMovedLine, 254, "USAGE", nullptr},
    {"LoneDash", {"-"}, kMovedLine, 254, "USAGE", nullptr},
    {"NonOptionPassedOver", {"foo", "-t"}, kMovedLine, 255, "1 errors in 1 entries\n", nullptr},
    {"OnlySecondCharacterCounts", {"-ta"}, kMovedLine, 255, "1 errors in 1 entries\n", nullptr},
    {"FileOptionLast", {"-t", "-f"}, kMovedLine, 254, "USAGE", nullptr},
    {"FileNameTooLong", {"-f", "/etc/" + std::string(4075, 'x')}, kMovedLine, 254, "USAGE", nullptr},
    {"FileNameAtLimit", {"-t", "-f", "/etc/" + std::string(4074, 'x')}, kMovedLine, 255, kReadError, nullptr},
    {"FileOptionPicksFile", {"-t", "-f", "/etc/halvermoot/none.conf"}, kGoodLines, 255, kReadError, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, UsbCheckCases, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
