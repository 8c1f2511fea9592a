// The listener's count of links in their handshake and the link's settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "temp_dir.h"
#include "link/listener/handshake_limits.h"
#include "link/session/link_settings.h"
#include "link/session/usb_attach.h"
#include "link/testing/test_names.h"

namespace {

TEST(HandshakeGate, IsFullAtItsLimitUntilLinksReport) {
    HandshakeGate gate(2);
    auto first = gate.OpenReport();
    EXPECT_FALSE(gate.Full());
    auto second = gate.OpenReport();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(gate.Full()) << "both links are still in their handshake";
    close(*first);  // the first link reports (or ends)
    EXPECT_FALSE(gate.Full());
    auto third = gate.OpenReport();
    ASSERT_TRUE(third);
    EXPECT_EQ(gate.Pending(), 2u);
    close(*second);
    close(*third);
    EXPECT_EQ(gate.Pending(), 0u);
}

}  // namespace

namespace {

struct SettingsCase {
    const char* what;
    const char* conf;
    DeviceLinkSettings expected;
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.what; }

class LinkSettings : public ::testing::TestWithParam<SettingsCase> {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }
    TempDir temp_;
    const std::string& dir_ = temp_.Path();
};

TEST_P(LinkSettings, FallBackToTheDefaults) {
    std::string path = dir_ + "/korrel.conf";
    std::ofstream(path) << GetParam().conf;
    DeviceLinkSettings read = ReadDeviceLinkSettings(configFileKorrel(path));
    EXPECT_EQ(read.usbip_path, GetParam().expected.usbip_path);
    EXPECT_EQ(read.handshake_timeout, GetParam().expected.handshake_timeout);
    EXPECT_EQ(read.handshake_limit, GetParam().expected.handshake_limit);
    EXPECT_EQ(read.key_file, GetParam().expected.key_file);
    EXPECT_EQ(read.check_value_marker, GetParam().expected.check_value_marker);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LinkSettings,
    ::testing::Values(
        SettingsCase{"none", "", {kDefaultUsbipPath, 30, 32, "/etc/halvermoot/devlink.key", std::nullopt}},
        SettingsCase{"set",
                     "[usb]\nusbip=/opt/hv/usbip\n[devicelink]\nHandshakeTimeout=5\nHandshakeLimit=4\n"
                     "KeyFile=/srv/hv/link.key\nCheckValueMarker=false\n",
                     {"/opt/hv/usbip", 5, 4, "/srv/hv/link.key", false}},
        SettingsCase{"marker on", "[devicelink]\nCheckValueMarker=true\n",
                     {kDefaultUsbipPath, 30, 32, "/etc/halvermoot/devlink.key", true}},
        SettingsCase{"out of range",
                     "[usb]\nusbip=usbip\n[devicelink]\nHandshakeTimeout=0\nHandshakeLimit=-3\n"
                     "KeyFile=devlink.key\nCheckValueMarker=maybe\n",
                     {kDefaultUsbipPath, 30, 32, "/etc/halvermoot/devlink.key", false}}),
    HV_CASE_NAMES);

}  // namespace
