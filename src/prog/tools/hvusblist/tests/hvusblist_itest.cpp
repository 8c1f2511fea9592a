// hvusblist run for real in a sandbox, with a made-up USB tree over "/sys"
// and usb.conf in the sandbox's own /etc.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sample_usb_host.h"
#include "sandbox.h"
#include "temp_dir.h"

namespace {

using namespace hvtest;

constexpr const char* kConf = "/etc/halvermoot/usb.conf";

// Station 17 has the hub with keyboard, mouse and stick; station 5 the stick
// on bus 1; station 9 a port with nothing on it; station 6 the same stick,
// by a line without a serial field.
const char* const kAssignments =
    "/sys/bus/usb/devices/usb3/3-1   17   0000:00:1d.7 \n"
    "/sys/bus/usb/devices/usb1/1-1 5 0000:00:1a.0\n"
    "/sys/bus/usb/devices/usb2/2-4 9 0000:00:1a.1\n"
    "/sys/bus/usb/devices/usb1/1-1 6\n";

// One run with its arguments, without the program name, and the status and output it must give.
struct ListCase {
    const char* name;
    std::vector<std::string> args;
    const char* conf;  // null: no file
    int status;
    std::string out;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class UsbListCases : public ::testing::TestWithParam<ListCase> {
protected:
    // The tree object is local and gone once setup ends, but the folder it was built in has to
    // stay as long as the sandbox, so dir_ is kept and deleted last.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        FakeUsbTree tree(dir_->Path());
        add_sample_usb_host(tree);
        SandboxOptions options;
        options.sys_tree = tree.SysRoot();
        box_ = new Sandbox(options);
    }
    static void TearDownTestSuite() {
        delete box_;
        delete dir_;
    }
    static inline TempDir* dir_ = nullptr;
    static inline Sandbox* box_ = nullptr;
};

TEST_P(UsbListCases, StatusAndOutput) {
    const ListCase& c = GetParam();
    std::error_code ignored;
    // The sandbox is shared by all cases, so the file of the case before must go, or MissingFile
    // would find one.
    std::filesystem::remove(box_->Path(kConf), ignored);
    if (c.conf) {
        ASSERT_TRUE(box_->WriteFile(kConf, c.conf));
    }
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), Binary("hvusblist"));
    Process p = box_->Run(argv);
    EXPECT_EQ(p.Wait(0ms), c.status);
    EXPECT_EQ(p.Stdout(), c.out);
    // The program reports a wrong number of arguments through perror, which adds ": " and the text
    // of errno after the message and its newline. That text can vary, so only the beginning is
    // compared. With two arguments nothing may be written there, even when nothing is found.
    if (c.args.size() != 2) {
        EXPECT_EQ(p.Stderr().rfind("Number of arguments insufficient\n: ", 0), 0u) << p.Stderr();
    } else {
        EXPECT_EQ(p.Stderr(), "");
    }
}

// The second argument is the USB interface class: 3 is human interface devices such as keyboard
// and mouse, 8 is mass storage. So "17 3" lists two interfaces below the hub, and "17 8" only the
// stick. "x" is read as 0 and therefore matches a line whose code is 0. A missing file looks just
// like a station without devices: status 1 and no output.
const ListCase kListCases[] = {
    {"KeyboardAndMouseBelowTheHub",
     {"17", "3"},
     kAssignments,
     0,
     "/sys/bus/usb/devices/usb3/3-1/3-1.1/3-1.1:1.0\n/sys/bus/usb/devices/usb3/3-1/3-1.2/3-1.2:1.0\n"},
    {"StorageBelowTheHub", {"17", "8"}, kAssignments, 0, "/sys/bus/usb/devices/usb3/3-1/3-1.3/3-1.3:1.0\n"},
    {"StorageOfAnotherStation", {"5", "8"}, kAssignments, 0, "/sys/bus/usb/devices/usb1/1-1/1-1:1.0\n"},
    {"NoInterfaceOfTheClass", {"5", "3"}, kAssignments, 1, ""},
    {"EmptyPort", {"9", "8"}, kAssignments, 1, ""},
    {"CodeWithoutLines", {"99", "3"}, kAssignments, 1, ""},
    {"LineWithoutSerialAssignsToo", {"6", "8"}, kAssignments, 0, "/sys/bus/usb/devices/usb1/1-1/1-1:1.0\n"},
    {"NotANumberCountsAsZero",
     {"x", "3"},
     "/sys/bus/usb/devices/usb3/3-1 0 0000:00:1d.7\n",
     0,
     "/sys/bus/usb/devices/usb3/3-1/3-1.1/3-1.1:1.0\n/sys/bus/usb/devices/usb3/3-1/3-1.2/3-1.2:1.0\n"},
    {"MissingFile", {"17", "3"}, nullptr, 1, ""},
    {"OneArgument", {"17"}, kAssignments, 1, ""},
    {"ThreeArguments", {"17", "3", "1"}, kAssignments, 1, ""},
};

// The names from the table become part of the test names, so they must be unique and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, UsbListCases, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
