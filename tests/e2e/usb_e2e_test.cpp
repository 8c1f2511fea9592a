// USB redirection of a whole session: a device test client with the USB
// channel talks to the real hvltsd (with the real hvdm and its test module)
// in a private sandbox, and the test serves the remote USB host controller
// on a socket the link is pointed at through korrel.conf.
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_session_fixture.h"
#include "link/usb/fake_remote_hcd.h"
#include "usb_device.h"

namespace {

using namespace hvdm_test;
using namespace linkwire;

constexpr const char* kCalls = "/run/HalvermootDM/dm_test.calls";
constexpr const char* kSerial = "0001234";  // station id 4936
constexpr uint32_t kStation = 4936;
constexpr const char* kHcdSocket = "/run/remote_hcd.sock";

class UsbE2E : public DeviceSessionE2E {
protected:
    void SetUp() override {
        WriteFile("/etc/halvermoot/korrel.conf", std::string("[usb]\nRemoteHcdSocket=") + kHcdSocket + "\n");
        hcd_ = std::make_unique<FakeRemoteHcd>(box_.Path(kHcdSocket));
        ASSERT_TRUE(hcd_->Listening());
        hvdev::DeviceProfile profile;
        profile.descriptor.serial = kSerial;
        profile.descriptor.width = 1024;
        profile.descriptor.height = 768;
        hvdev::EnableUsb(profile);
        ASSERT_NO_FATAL_FAILURE(StartWithDevice(profile));
        ASSERT_TRUE(wait_until([&] { return ReadFile(kCalls).find("start 4936 ") != std::string::npos; }, 30s));
    }
    void TearDown() override {
        device_.reset();
        hvltsd_.reset();
        hcd_.reset();
    }

    // What the daemon does when the session's user part starts: a type-3
    // message with the user's name on the station's queue.
    bool ReportUserStarted(const char* user = "alice") {
        const pid_t child = box_.Fork();
        if (child == 0) {
            const int queue = msgget(static_cast<key_t>(kStation), 0600);
            struct {
                long type;
                char text[64];
            } message{3, {}};
            std::strncpy(message.text, user, sizeof message.text - 1);
            _exit(queue >= 0 && msgsnd(queue, &message, std::strlen(user), IPC_NOWAIT) == 0 ? 0 : 1);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool SendUsb(const std::vector<uint8_t>& body) { return device_->Send(hvdev::kUsbSlot, body); }

    // Attaches `port`, reports the user and takes the hello and the port-ready message.
    void AttachRunning(uint8_t port) {
        ASSERT_TRUE(SendUsb(UsbPortMessage(kUsbAttach, port)));
        ASSERT_TRUE(hcd_->WaitBound(1, 30s));
        ASSERT_TRUE(ReportUserStarted());
        const auto hello = hvdev::NextUsbMessage(*device_, 30s);
        ASSERT_TRUE(hello);
        ASSERT_EQ(hvdev::UsbType(*hello), kUsbHello);
        const auto ready = hvdev::NextUsbMessage(*device_, 30s);
        ASSERT_TRUE(ready);
        ASSERT_EQ(hvdev::UsbType(*ready), kUsbPortReady);
    }

    // The host controller's bulk-in request reaches the device, whose answer
    // reaches the host controller.
    void BulkInRoundTrip(uint32_t id, uint8_t port) {
        ASSERT_TRUE(hcd_->PushRequest(FakeBulkRequest(true, 512, id)));
        const auto request = hvdev::NextUsbMessage(*device_, 30s);
        ASSERT_TRUE(request);
        ASSERT_EQ(hvdev::UsbType(*request), kUsbBulkIn);
        ASSERT_EQ(request->body.size(), kUsbMessageSize);
        EXPECT_EQ(hvdev::UsbWord(*request, kUsbLengthOffset), 512u);
        EXPECT_EQ(hvdev::UsbWord(*request, kUsbIdOffset), UsbWordWithPort(id, port));
        const std::vector<uint8_t> data(512, static_cast<uint8_t>(id));
        ASSERT_TRUE(SendUsb(UsbResultMessage(hvdev::UsbWord(*request, kUsbIdOffset), data)));
        const std::optional<FakeRemoteHcd::Result> result = hcd_->WaitResult(30s);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->record.value, 512u);
        EXPECT_EQ(result->record.urb_id, id);
        EXPECT_EQ(result->data, data);
    }

    std::unique_ptr<FakeRemoteHcd> hcd_;
};

TEST_F(UsbE2E, HelloAfterTheUserMessageThenTransfersBothWaysAndDetach) {
    // Before the user's session has started the port is bound, but the
    // device hears nothing.
    ASSERT_TRUE(SendUsb(UsbPortMessage(kUsbAttach, 0)));
    ASSERT_TRUE(hcd_->WaitBound(1, 30s));
    EXPECT_EQ(hcd_->BoundStations(), std::vector<uint32_t>{kStation});
    EXPECT_FALSE(hvdev::NextUsbMessage(*device_, 300ms));

    ASSERT_TRUE(ReportUserStarted());
    const auto hello = hvdev::NextUsbMessage(*device_, 30s);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hvdev::UsbType(*hello), kUsbHello);
    EXPECT_EQ(hello->body.size(), kUsbHelloSize);
    const auto ready = hvdev::NextUsbMessage(*device_, 30s);
    ASSERT_TRUE(ready);
    EXPECT_EQ(hvdev::UsbType(*ready), kUsbPortReady);
    EXPECT_EQ(ready->body[kUsbPortOffset], 0);

    // Bulk out: the data rides with the request; the device answers with a status.
    std::vector<uint8_t> data(512);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(hcd_->PushRequest(FakeBulkRequest(false, 512, 21), data));
    const auto out = hvdev::NextUsbMessage(*device_, 30s);
    ASSERT_TRUE(out);
    ASSERT_EQ(hvdev::UsbType(*out), kUsbBulkOut);
    ASSERT_EQ(out->body.size(), kUsbMessageSize + data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out->body.begin() + kUsbDataOffset));
    ASSERT_TRUE(SendUsb(UsbStatusMessage(hvdev::UsbWord(*out, kUsbIdOffset), 0)));
    const std::optional<FakeRemoteHcd::Result> status = hcd_->WaitResult(30s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->record.urb_id, 21u);
    EXPECT_EQ(status->record.flag_a, 1u);

    ASSERT_NO_FATAL_FAILURE(BulkInRoundTrip(22, 0));

    ASSERT_TRUE(SendUsb(UsbPortMessage(kUsbDetach, 0)));
    EXPECT_TRUE(hcd_->WaitBound(0, 30s));
}

TEST_F(UsbE2E, MalformedResultIsRefusedAndTheLinkKeepsRunning) {
    ASSERT_NO_FATAL_FAILURE(AttachRunning(1));
    std::vector<uint8_t> lying = UsbResultMessage(UsbWordWithPort(5, 1), std::vector<uint8_t>(100, 0xAB));
    PutU32(lying, kUsbLengthOffset, 60000);
    ASSERT_TRUE(SendUsb(lying));
    EXPECT_TRUE(box_.WaitForLog(
        [](const hvtest::SyslogRecord& r) { return r.message.find("Dropped a USB message") != std::string::npos; },
        30s));
    EXPECT_FALSE(hcd_->WaitResult(300ms));
    ASSERT_NO_FATAL_FAILURE(BulkInRoundTrip(23, 1));
}

TEST_F(UsbE2E, DeviceThatVanishesMidTransferLeavesNoBoundPort) {
    ASSERT_NO_FATAL_FAILURE(AttachRunning(2));
    ASSERT_TRUE(hcd_->PushRequest(FakeBulkRequest(true, 4096, 30)));
    const auto request = hvdev::NextUsbMessage(*device_, 30s);
    ASSERT_TRUE(request);
    ASSERT_TRUE(hcd_->PushRequest(FakeBulkRequest(true, 4096, 31)));  // read by the port, never sent
    device_->Close();
    EXPECT_TRUE(hcd_->WaitBound(0, 30s));
    EXPECT_EQ(hcd_->BoundStations(), std::vector<uint32_t>{});
}

}  // namespace
