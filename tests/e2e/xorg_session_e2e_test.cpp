// A device's session on an Xorg display: hvdm with the Xorg module, its
// terminal input drivers and the display bridge, hvltsd and the device test
// client in one sandbox. The device's keys and mouse reach X clients, the
// session's Caps Lock reaches the device, and the device's end takes the
// display down without leftovers.
#include <algorithm>
#include <filesystem>
#include <string>

#include "build_tree.h"
#include "cellstream/cell_decoder.h"
#include "device_session_fixture.h"
#include "hvxhid.h"
#include "linkwire/input_messages.h"
#include "xorg_server.h"

namespace {

using namespace hvdm_test;

constexpr const char* kSerial = "0001234";  // station id 4936
constexpr uint16_t kVideoSlot = 1;
constexpr uint16_t kInputSlot = 2;
constexpr const char* kKeyboardFifo = "/run/hvxh4936k.sock";
constexpr const char* kMouseFifo = "/run/hvxh4936m.sock";
constexpr uint32_t kCapsLockLed = 1;

class XorgSessionE2E : public DeviceSessionE2E {
protected:
    void SetUp() override {
        InstallModuleAt(hvtest::BuildTreePath(HV_DISPLAYBRIDGE_PATH), "/usr/lib/sdm/hv-displaybridge");
        for (const std::string& driver :
             {hvtest::BuildTreePath(HV_KEYBOARD_DRIVER), hvtest::BuildTreePath(HV_MOUSE_DRIVER)}) {
            InstallModuleAt(driver, "/usr/lib/xorg/modules/input/" + std::filesystem::path(driver).filename().string());
        }
        WatchSignals();
        hvdev::DeviceProfile profile;
        profile.descriptor.serial = kSerial;
        profile.descriptor.width = 1024;
        profile.descriptor.height = 768;
        ASSERT_NO_FATAL_FAILURE(StartWithDevice(profile, hvtest::BuildTreePath(HVDM_XORG_MODULE), "xorg"));
        ASSERT_TRUE(SawSignal("DisplayStarted", ":100", 60s)) << ReadFile("/var/log/Xorg.100.log");
    }

    std::vector<std::string> Auth() const { return {"XAUTHORITY=/run/HalvermootDM/100.Xauthority"}; }

    // 0xRRGGBB of a decoded pixel: RGB565 widened by a shift, or BGRX.
    static uint32_t RgbOf(std::span<const uint8_t> pixel) {
        if (pixel.size() == 2) {
            const unsigned value = pixel[0] | pixel[1] << 8;
            return (value >> 11 & 0x1F) << 19 | (value >> 5 & 0x3F) << 10 | (value & 0x1F) << 3;
        }
        return uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
    }

    // Decodes the video slot until the device's frame shows session_x_probe's
    // picture: its seven stripes and the white lower half (bounded).
    ::testing::AssertionResult DeviceFrameShowsTheDrawing() {
        CellDecoder decoder(derive_encoder_switches(EncoderCaps{}));
        const uint32_t stripes[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080, 0xFFFF00};
        std::string why = "no frame";
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            for (auto message = device_->WaitFor(
                     kVideoSlot, [](const hvdev::ReceivedMessage&) { return true; }, 200ms);
                 message; message = device_->WaitFor(
                              kVideoSlot, [](const hvdev::ReceivedMessage&) { return true; }, 0ms)) {
                const CellDecodeResult result = decoder.DecodeMessage(message->body);
                if (!result) return ::testing::AssertionFailure() << "decoder refused: " << result.text;
            }
            const DecodedFrame& frame = decoder.Frame();
            if (frame.width != 1024 || frame.height != 768) continue;
            // The frame keeps the top bits of each channel.
            const uint32_t kept = frame.bits_per_pixel == 16 ? 0xF8FCF8 : 0xFFFFFF;
            why.clear();
            const unsigned stripe = frame.width / 7;
            for (unsigned i = 0; i < 7 && why.empty(); ++i) {
                const uint32_t rgb = RgbOf(frame.Pixel(i * stripe + stripe / 2, frame.height / 4));
                if (rgb != (stripes[i] & kept)) why = "stripe " + std::to_string(i) + " shows " + std::to_string(rgb);
            }
            if (why.empty() && RgbOf(frame.Pixel(10, frame.height * 7 / 8)) != kept) why = "lower half not white";
            if (why.empty()) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << why;
    }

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
    // By now everything of the display has ended: it was stopped once.
    EXPECT_EQ(SignalCount("DisplayStopped", ":100"), 1) << watcher_->Stdout();
}

// The Xorg server's screen reaches the device: the display bridge mirrors it
// into the station's segment, and the link encodes the segment for the device.
TEST_F(XorgSessionE2E, DrawingOnTheScreenReachesTheDevice) {
    std::vector<std::string> env = Auth();
    env.push_back("DISPLAY=:100");
    Process draw = box_.Run({hvtest::BuildTreePath(SESSION_X_PROBE), "draw"}, {.env = env});
    ASSERT_EQ(draw.Wait(30s), 0) << draw.Stderr();
    EXPECT_TRUE(DeviceFrameShowsTheDrawing());
}

}  // namespace
