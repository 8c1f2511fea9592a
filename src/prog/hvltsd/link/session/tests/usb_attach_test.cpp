// The attach tool runs with its arguments as given, and refuses bus ids
// that it would misread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_dir.h"
#include "link/testing/link_test_support.h"
#include "link/testing/test_names.h"
#include "link/session/usb_attach.h"

namespace fs = std::filesystem;

namespace {

class UsbAttach : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        tool_ = dir_ + "/usbip";
        std::ofstream script(tool_);
        script << "#!/bin/sh\n{ echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > " << dir_
               << "/args\n";
        script.close();
        chmod(tool_.c_str(), 0700);
    }
    std::string Recorded() { return read_text(dir_ + "/args"); }

    LogCapture log_;
    TempDir temp_;
    const std::string& dir_ = temp_.Path();
    std::string tool_;
};

TEST_F(UsbAttach, HostileTextIsOneArgument) {
    RunUsbAttach(tool_, "10.1.2.3", "1-1.2; rm -rf \"/\" 'x' $(id)");
    EXPECT_EQ(Recorded(), "3\n--attach\n10.1.2.3\n1-1.2; rm -rf \"/\" 'x' $(id)\n");
}

struct AttachRefusal {
    const char* what;
    std::string tool;
    std::string bus_id;
};

class UsbAttachRefusal : public UsbAttach, public ::testing::WithParamInterface<AttachRefusal> {};

TEST_P(UsbAttachRefusal, RunsNothing) {
    std::string tool = GetParam().tool.empty() ? tool_ : GetParam().tool;
    RunUsbAttach(tool, "10.1.2.3", GetParam().bus_id);
    EXPECT_FALSE(fs::exists(dir_ + "/args"));
    EXPECT_TRUE(log_.Contains("USB attach request of 10.1.2.3 refused"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UsbAttachRefusal,
                         ::testing::Values(AttachRefusal{"empty", "", ""}, AttachRefusal{"option", "", "--help"},
                                           AttachRefusal{"newline", "", "1-1\nx"}, AttachRefusal{"escape", "", "1-1\x1b[2J"},
                                           AttachRefusal{"too long", "", std::string(1000, 'a')},
                                           AttachRefusal{"relative tool", "usbip", "1-1"}),
                         HV_CASE_NAMES);

TEST_F(UsbAttach, TheLongestCommandLineStillRuns) {
    size_t room = kMaxAttachCommandLine - (tool_.size() + 1 + 8 + 1 + 8 + 1);
    RunUsbAttach(tool_, "10.1.2.3", std::string(room, 'b'));
    EXPECT_TRUE(fs::exists(dir_ + "/args"));
}

}  // namespace
