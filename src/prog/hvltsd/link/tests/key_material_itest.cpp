// The real hvltsd in a private sandbox with and without installed key
// material: which devices pass the client check, by the system secret or by
// the public check-value marker, and what a key file that cannot be trusted
// does to every handshake.
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "cryptlib/digest.h"
#include "link/testing/test_names.h"
#include "link_itest_support.h"

namespace {

using namespace linkitest;

constexpr const char* kMaterial = "this installation's own key material";
constexpr const char* kDefaultKeyFile = "/etc/halvermoot/devlink.key";
constexpr const char* kRefusedText = "TS ERROR: NEGOTIATION ERROR (3)";

std::array<uint8_t, 16> InstalledSecret() {
    std::array<uint8_t, 16> secret{};
    cryptlib::Md5Context context;
    cryptlib::Md5Init(context);
    cryptlib::Md5Update(context, std::span(reinterpret_cast<const uint8_t*>(kMaterial), std::strlen(kMaterial)));
    cryptlib::Md5Final(secret, context);
    return secret;
}

struct KeyCase {
    const char* what;
    const char* conf;      // korrel.conf
    const char* key_file;  // where the material is written; null: nowhere
    mode_t key_mode;
    bool device_knows_material;  // else the device holds the built-in secret
    bool marker;                 // the device's check value opens with the marker
    bool accepted;
    const char* logged;  // a line of the device's link process
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

class DeviceLinkKeys : public DeviceLink, public ::testing::WithParamInterface<KeyCase> {
protected:
    std::string KorrelConf() override { return GetParam().conf; }
};

TEST_P(DeviceLinkKeys, CheckValuePassesOnlyByWhatTheInstallationTrusts) {
    const KeyCase& c = GetParam();
    if (c.key_file) {
        ASSERT_TRUE(box_.WriteFile(c.key_file, kMaterial));
        ASSERT_EQ(chmod(box_.Path(c.key_file).c_str(), c.key_mode), 0);
    }
    auto [device, pid] = ConnectDevice();
    ASSERT_GT(pid, 0);
    hvdev::DeviceProfile profile;
    if (c.device_knows_material) profile.system_secret = InstalledSecret();
    hvdev::HandshakeFaults faults;
    faults.marker_check_value = c.marker;

    const hvdev::HandshakeResult result = device->Handshake(profile, faults);
    EXPECT_EQ(result.accepted, c.accepted) << result.failure;
    if (!c.accepted) {
        EXPECT_EQ(result.critical_text, kRefusedText) << "no SrvMsgB: " << result.failure;
    }
    EXPECT_TRUE(LoggedBy(pid, c.logged)) << c.logged;
}

const char* const kMarkerUsed = "passed the client check by the check-value marker";
const char* const kCheckFailed = "TS ERROR: 3 ''";

INSTANTIATE_TEST_SUITE_P(
    Material, DeviceLinkKeys,
    ::testing::Values(
        KeyCase{"built-in material lets the marker pass", "", nullptr, 0, false, true, true, kMarkerUsed},
        KeyCase{"marker switched off", "[devicelink]\nCheckValueMarker=false\n", nullptr, 0, false, true, false,
                kCheckFailed},
        KeyCase{"installed material accepts the device that knows it", "", kDefaultKeyFile, 0600, true, false, true,
                "Device 127.0.0.1 accepted"},
        KeyCase{"installed material refuses the marker", "", kDefaultKeyFile, 0600, false, true, false, kCheckFailed},
        KeyCase{"installed material refuses the marker even when switched on", "[devicelink]\nCheckValueMarker=true\n",
                kDefaultKeyFile, 0600, false, true, false, "CheckValueMarker is ignored"},
        KeyCase{"group-readable key file refuses the device that knows its material", "", kDefaultKeyFile, 0640, true,
                false, false,
                "Device-link key file /etc/halvermoot/devlink.key refused: others than its owner may read or write"},
        KeyCase{"group-readable key file never falls back to the built-in secret",
                "[devicelink]\nKeyFile=/etc/halvermoot/site.key\n", "/etc/halvermoot/site.key", 0640, false, false,
                false, "Device-link key file /etc/halvermoot/site.key refused"}),
    HV_CASE_NAMES);

}  // namespace
