// A device's session on an Xorg display: hvdm with the Xorg module, its
// terminal input drivers and the display bridge, hvltsd and the device test
// client in one sandbox. The device's keys and mouse reach X clients, the
// session's Caps Lock reaches the device, and the device's end takes the
// display down without leftovers.
#include <algorithm>
#include <filesystem>
#include <string>

#include "device_session_fixture.h"
#include "hvxhid.h"
#include "linkwire/input_messages.h"
#include "xorg_server.h"

namespace {

using namespace hvdm_test;

constexpr const char* kSerial = "0001234";  // station id 4936
constexpr uint16_t kInputSlot = 2;
constexpr const char* kKeyboardFifo = "/run/hvxh4936k.sock";
constexpr const char* kMouseFifo = "/run/hvxh4936m.sock";
constexpr uint32_t kCapsLockLed = 1;

class XorgSessionE2E : public DeviceSessionE2E {
protected:
    void SetUp() override {
        InstallModuleAt(HV_DISPLAYBRIDGE_PATH, "/usr/lib/sdm/hv-displaybridge");
        for (const char* driver : {HV_KEYBOARD_DRIVER, HV_MOUSE_DRIVER}) {
            InstallModuleAt(driver, "/usr/lib/xorg/modules/input/" + std::filesystem::path(driver).filename().string());
        }
        WatchSignals();
        hvdev::DeviceProfile profile;
        profile.descriptor.serial = kSerial;
        profile.descriptor.width = 1024;
        profile.descriptor.height = 768;
        ASSERT_NO_FATAL_FAILURE(StartWithDevice(profile, HVDM_XORG_MODULE, "xorg"));
        ASSERT_TRUE(SawSignal("DisplayStarted", ":100", 60s)) << ReadFile("/var/log/Xorg.100.log");
    }

    std::vector<std::string> Auth() const { return {"XAUTHORITY=/run/HalvermootDM/100.Xauthority"}; }

    bool Running(const std::string& name) const {
        const std::vector<std::string> names = ProcessNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
};

TEST_F(XorgSessionE2E, DeviceInputReachesTheSessionAndItsEndLeavesNothing) {
    Process info = box_.Run({"xdpyinfo", "-display", ":100"}, {.env = Auth()});
    ASSERT_EQ(info.Wait(0ms), 0) << info.Stderr();
    EXPECT_NE(info.Stdout().find("dimensions:    1024x768 pixels"), std::string::npos) << info.Stdout();

    // Input is dropped until the link has taken the session up: send again
    // until the X client sees it.
    hvtest::KeyProbe keys(box_, ":100", Auth());
    ASSERT_TRUE(keys.WaitReady()) << keys.Output();
    const uint8_t a_key[] = {0x1C, 0xF0, 0x1C};
    EXPECT_TRUE(wait_until(
        [&] {
            device_->SendProtected(kInputSlot, linkwire::KeyboardInputMessage(a_key));
            return keys.WaitForLine("KeyPress 38", 1, 300ms);
        },
        30s))
        << keys.Output();

    device_->SendProtected(kInputSlot, linkwire::MouseInputMessage(linkwire::MouseButtonWord(0, 0), 100, 50));
    EXPECT_TRUE(wait_until([&] { return hvtest::query_pointer(box_, ":100", Auth()) == "100 50"; }, 30s))
        << hvtest::query_pointer(box_, ":100", Auth());

    // Caps Lock in the session lights the device's LED.
    device_->Pending(kInputSlot);
    const uint8_t caps_lock[] = {0x58, 0xF0, 0x58};
    device_->SendProtected(kInputSlot, linkwire::KeyboardInputMessage(caps_lock));
    const auto led = device_->WaitFor(
        kInputSlot,
        [&](const hvdev::ReceivedMessage& message) {
            const auto body = device_->Unprotected(message);
            return body && body->size() == HVXHID_HIDCTL_USED;
        },
        30s);
    ASSERT_TRUE(led);
    const auto body = device_->Unprotected(*led);
    ASSERT_TRUE(body);
    HvxhidRecord record{};
    std::memcpy(&record, body->data(), body->size());
    EXPECT_EQ(record.command, static_cast<uint32_t>(HVXHID_CMD_HIDCTL));
    EXPECT_EQ(record.u.hidctl.led_state, kCapsLockLed);

    device_->Close();
    EXPECT_TRUE(SawSignal("DisplayStopped", ":100", 30s));
    EXPECT_TRUE(wait_until([&] { return !Running("Xorg") && !Running("hv-displaybridg"); }, 30s));
    EXPECT_TRUE(wait_until([&] { return !Exists(kKeyboardFifo) && !Exists(kMouseFifo); }, 30s));
    EXPECT_FALSE(Exists("/run/HalvermootDM/xorg-100"));
    EXPECT_FALSE(Exists("/run/HalvermootDM/100.Xauthority"));
}

}  // namespace
