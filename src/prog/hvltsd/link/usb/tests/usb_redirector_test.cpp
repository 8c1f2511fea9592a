// The redirector with its port handlers against the test host controller on
// a real UNIX socket: what the device is sent, what reaches the host
// controller, and that no port stays bound or hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "link/usb/fake_remote_hcd.h"
#include "link/usb/usb_redirector.h"
#include "temp_dir.h"

namespace {

using namespace linkwire;
using namespace std::chrono_literals;

constexpr uint32_t kStation = 4936;
// An upper limit, not a delay: the waits end as soon as their condition holds, so only a failing
// test takes this long.
constexpr auto kWait = 20s;

uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value = 0;
    GetU32(bytes, offset, value);
    return value;
}

uint16_t type_of(const std::vector<uint8_t>& message) {
    uint16_t type = 0;
    GetU16(message, kUsbTypeOffset, type);
    return type;
}

// Members are destroyed in reverse order, so the redirector goes first, while the host controller
// it is connected to still runs, and the directory with the socket goes last. The host controller
// also has to be made before the redirector can open a channel to it.
class UsbRedirection : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake_.Listening());
        redirector_->Init(kUsbRedirectionVersion, 1, kStation);
    }

    // Polls as the send loop does until a message comes, at most `timeout`.
    std::vector<uint8_t> Next(std::chrono::milliseconds timeout = kWait) {
        // Room for the largest message, since its size is known only once it has been built; the
        // vector is then cut to that size.
        std::vector<uint8_t> out(kUsbMaxMessage);
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            // A size of 0 means that there is nothing to send yet, so the loop tries again until
            // the time is up. A timeout gives an empty vector, which some tests expect as proof of
            // silence.
            if (const size_t size = redirector_->NextMessage(out)) {
                out.resize(size);
                return out;
            }
            std::this_thread::sleep_for(1ms);
        }
        return {};
    }
    // Attaches `port`, makes the redirector ready and takes the hello and the port-ready message.
    void AttachRunning(uint8_t port) {
        // ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
        // well. Port 0, 1 or 2 is attached here as the first one: the wait below needs exactly one
        // bound channel.
        ASSERT_TRUE(redirector_->Receive(UsbPortMessage(kUsbAttach, port)));
        ASSERT_TRUE(fake_.WaitBound(1, kWait));
        redirector_->MarkReady();
        // Taken here, in this order, so that the next message a test reads is one it caused
        // itself.
        ASSERT_EQ(type_of(Next()), kUsbHello);
        ASSERT_EQ(type_of(Next()), kUsbPortReady);
    }

    TempDir dir_;
    FakeRemoteHcd fake_{dir_.File("hcd.sock")};
    std::unique_ptr<UsbRedirector> redirector_ =
        std::make_unique<UsbRedirector>(RemoteHcdSocketOpener(dir_.File("hcd.sock")));
};

TEST_F(UsbRedirection, AnotherChannelVersionGetsNoHelloAndNoPort) {
    // Replaces the version given in SetUp. The attach that follows is still accepted as a message,
    // but it opens no port.
    redirector_->Init(0x00020005, 1, kStation);
    EXPECT_TRUE(redirector_->Receive(UsbPortMessage(kUsbAttach, 0)));
    EXPECT_FALSE(redirector_->HasPort(0));
    redirector_->MarkReady();
    EXPECT_FALSE(redirector_->Ready());
    EXPECT_TRUE(Next(50ms).empty());
    EXPECT_EQ(fake_.Opened(), 0u);
}

TEST_F(UsbRedirection, AttachBeforeTheUserStartedBindsButSendsNothingThenTheHelloComesFirst) {
    ASSERT_TRUE(redirector_->Receive(UsbPortMessage(kUsbAttach, 1)));
    ASSERT_TRUE(fake_.WaitBound(1, kWait));
    EXPECT_EQ(fake_.BoundStations(), std::vector<uint32_t>{kStation});
    // The port is bound, but nothing may go out before MarkReady, not even the port-ready message.
    EXPECT_TRUE(Next(50ms).empty());

    redirector_->MarkReady();
    const std::vector<uint8_t> hello = Next();
    ASSERT_EQ(hello.size(), kUsbHelloSize);
    EXPECT_EQ(type_of(hello), kUsbHello);
    EXPECT_EQ(u32_at(hello, kUsbIdOffset), 1u);

    const std::vector<uint8_t> ready = Next();
    ASSERT_EQ(ready.size(), kUsbMessageSize);
    EXPECT_EQ(type_of(ready), kUsbPortReady);
    // The port travels in the top two bits of the id word: 4 for port 1 is 0x40000004.
    EXPECT_EQ(u32_at(ready, kUsbIdOffset), 4u | 1u << 30);
    EXPECT_EQ(ready[kUsbPortOffset], 1);
    EXPECT_EQ(ready[kUsbPortMarkOffset], 255);
}

TEST_F(UsbRedirection, TransfersGoToTheDeviceAndResultsBackToTheHostController) {
    ASSERT_NO_FATAL_FAILURE(AttachRunning(2));

    // Bulk in: the device is told the length only.
    ASSERT_TRUE(fake_.PushRequest(FakeBulkRequest(true, 512, 7)));
    const std::vector<uint8_t> in = Next();
    // The plain message size, so no data went along with the request.
    ASSERT_EQ(in.size(), kUsbMessageSize);
    EXPECT_EQ(type_of(in), kUsbBulkIn);
    EXPECT_EQ(u32_at(in, kUsbLengthOffset), 512u);
    EXPECT_EQ(u32_at(in, kUsbIdOffset), 7u | 2u << 30);

    const std::vector<uint8_t> data(512, 0xA7);
    // Sends back the id word just as the device got it. Its port bits lead the result to port 2,
    // and the host controller must then see the bare id 7.
    ASSERT_TRUE(redirector_->Receive(UsbResultMessage(u32_at(in, kUsbIdOffset), data)));
    std::optional<FakeRemoteHcd::Result> result = fake_.WaitResult(kWait);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->record.value, 512u);
    EXPECT_EQ(result->record.urb_id, 7u);
    EXPECT_EQ(result->record.flag_a, 0u);
    EXPECT_EQ(result->record.flag_b, 0u);
    EXPECT_EQ(result->data, data);

    // A request whose length exceeds the data read with it makes no message
    // and is consumed; the next one goes out.
    const std::vector<uint8_t> out_data(100, 0x3C);
    // The frame itself is well formed, as its payload length counts the 100 bytes really sent;
    // only the record inside claims 200.
    ASSERT_TRUE(fake_.PushRequest(FakeBulkRequest(false, 200, 8), out_data));
    ASSERT_TRUE(fake_.PushRequest(FakeBulkRequest(false, 100, 9), out_data));
    const std::vector<uint8_t> out = Next();
    ASSERT_EQ(out.size(), kUsbMessageSize + 100);
    EXPECT_EQ(type_of(out), kUsbBulkOut);
    EXPECT_EQ(u32_at(out, kUsbIdOffset), 9u | 2u << 30);
    EXPECT_TRUE(std::equal(out_data.begin(), out_data.end(), out.begin() + kUsbDataOffset));

    // A result without data writes nothing; status and flag-B results do.
    ASSERT_TRUE(redirector_->Receive(UsbResultMessage(UsbWordWithPort(9, 2), {})));
    ASSERT_TRUE(redirector_->Receive(UsbStatusMessage(UsbWordWithPort(9, 2), 0xFFFFFF94u)));
    ASSERT_TRUE(redirector_->Receive(UsbResultMessage(UsbWordWithPort(10, 2), data, true)));
    result = fake_.WaitResult(kWait);
    ASSERT_TRUE(result);
    // The status word arrives unchanged as the value, and flag_a tells it from a result with data.
    EXPECT_EQ(result->record.value, 0xFFFFFF94u);
    EXPECT_EQ(result->record.urb_id, 9u);
    EXPECT_EQ(result->record.flag_a, 1u);
    EXPECT_TRUE(result->data.empty());
    result = fake_.WaitResult(kWait);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->record.urb_id, 10u);
    EXPECT_EQ(result->record.flag_b, 1u);
}

TEST_F(UsbRedirection, MessagesForAbsentOrOutOfRangePortsChangeNothing) {
    redirector_->MarkReady();
    // Receive returns true because the body is well formed, although the port does not exist. Only
    // an attach or detach can name a port as high as 7, since the two port bits of a result or
    // status reach 3 at most.
    EXPECT_TRUE(redirector_->Receive(UsbPortMessage(kUsbAttach, 7)));
    EXPECT_TRUE(redirector_->Receive(UsbPortMessage(kUsbDetach, 1)));
    EXPECT_TRUE(redirector_->Receive(UsbResultMessage(UsbWordWithPort(1, 3), std::vector<uint8_t>(4))));
    EXPECT_TRUE(redirector_->Receive(UsbStatusMessage(UsbWordWithPort(1, 0), 0)));
    for (size_t port = 0; port < kUsbPorts; ++port) EXPECT_FALSE(redirector_->HasPort(port));
    EXPECT_EQ(fake_.Opened(), 0u);
}

TEST_F(UsbRedirection, MalformedResultIsRefusedAndTheHostControllerSeesNothing) {
    ASSERT_NO_FATAL_FAILURE(AttachRunning(0));
    std::vector<uint8_t> lying = UsbResultMessage(UsbWordWithPort(3, 0), std::vector<uint8_t>(100));
    // Claims 60000 bytes while the body carries 100.
    PutU32(lying, kUsbLengthOffset, 60000);
    EXPECT_FALSE(redirector_->Receive(lying));
    // Three bytes hold the type but end before the id is complete.
    EXPECT_FALSE(redirector_->Receive(std::vector<uint8_t>{kUsbResult, 0, 1}));
    // The port still works: the next result is the first the host controller sees.
    ASSERT_TRUE(redirector_->Receive(UsbStatusMessage(UsbWordWithPort(4, 0), 1)));
    const std::optional<FakeRemoteHcd::Result> result = fake_.WaitResult(kWait);
    ASSERT_TRUE(result);
    // Had one of the refused bodies been passed on, its result would be first in the queue instead
    // of id 4.
    EXPECT_EQ(result->record.urb_id, 4u);
}

TEST_F(UsbRedirection, DetachWhileARequestWaitsForTheSendLoopEnds) {
    // Not ready: nobody takes the request the completion thread has read.
    ASSERT_TRUE(redirector_->Receive(UsbPortMessage(kUsbAttach, 0)));
    ASSERT_TRUE(fake_.WaitBound(1, kWait));
    ASSERT_TRUE(fake_.PushRequest(FakeBulkRequest(true, 64, 5)));
    std::this_thread::sleep_for(50ms);  // the thread has read it and waits
    // Runs in a thread of its own so that a detach that hangs shows up as a timeout of wait_for.
    auto detach = std::async(std::launch::async, [&] { return redirector_->Receive(UsbPortMessage(kUsbDetach, 0)); });
    ASSERT_EQ(detach.wait_for(kWait), std::future_status::ready);
    EXPECT_TRUE(detach.get());
    EXPECT_FALSE(redirector_->HasPort(0));
    // With a count of 0 this also needs every opened channel to have ended, not just to be without
    // a bind.
    EXPECT_TRUE(fake_.WaitBound(0, kWait));
}

TEST_F(UsbRedirection, ReattachReplacesThePortAndTheEndOfTheLinkUnbindsEveryPort) {
    ASSERT_TRUE(redirector_->Receive(UsbPortMessage(kUsbAttach, 0)));
    ASSERT_TRUE(redirector_->Receive(UsbPortMessage(kUsbAttach, 0)));
    ASSERT_TRUE(redirector_->Receive(UsbPortMessage(kUsbAttachOther, 2)));
    // Three attaches leave two bound channels, as the second attach of port 0 ends the channel of
    // the first.
    ASSERT_TRUE(fake_.WaitBound(2, kWait));
    EXPECT_EQ(fake_.Opened(), 3u);
    // A request in flight on the way out.
    ASSERT_TRUE(fake_.PushRequest(FakeBulkRequest(true, 64, 5)));
    // Destroying the redirector has to end its ports even though it was never made ready and
    // nobody takes the request. The host controller outlives it here, so the test can still watch
    // the channels end.
    auto end = std::async(std::launch::async, [&] { redirector_.reset(); });
    ASSERT_EQ(end.wait_for(kWait), std::future_status::ready);
    EXPECT_TRUE(fake_.WaitBound(0, kWait));
}

}  // namespace
