// libFuzzer target for the USB redirection's intake. First input byte:
// 0 one device message as read; 1 a host controller's request record and
// its data turned into the device's message; 2 a run of device messages
// (each behind a u16 length) through a redirector whose channels hand out
// the input's first request.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "link/usb/usb_redirector.h"

namespace {

using namespace linkwire;

bool inside(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void read_message(std::span<const uint8_t> body) {
    const DeviceUsbMessage message = ReadDeviceUsbMessage(body);
    if (message.kind == DeviceUsbMessage::Kind::kResult &&
        (!inside(message.data, body) || message.data.size() != message.value || message.value > kUsbMaxTransfer))
        __builtin_trap();
}

size_t build(std::span<const uint8_t> input, std::span<uint8_t> out) {
    if (input.size() < kUrbRecordSize) return 0;
    UrbRecord record{};
    std::memcpy(record.data(), input.data(), kUrbRecordSize);
    const std::span<const uint8_t> data =
        input.subspan(kUrbRecordSize).first(std::min(input.size() - kUrbRecordSize, kUsbMaxTransfer));
    const size_t size = BuildUrbMessage(ReadUrbRequest(record), data, 1, out);
    if (size > kUsbMaxMessage) __builtin_trap();
    return size;
}

// Hands out one request, then fails every read as a channel of a gone driver does.
class StubChannel : public IRemoteHcdChannel {
public:
    explicit StubChannel(std::vector<uint8_t> request) : request_(std::move(request)) {}
    bool Bind(uint32_t) override { return true; }
    void Unbind() override {}
    ssize_t ReadRequest(std::span<uint8_t, kUrbRecordSize> record, std::span<uint8_t> data) override {
        if (request_.size() < kUrbRecordSize) {
            errno = EBADF;
            return -1;
        }
        const size_t size = std::min(request_.size(), kUrbRecordSize + data.size());
        std::memcpy(record.data(), request_.data(), kUrbRecordSize);
        std::memcpy(data.data(), request_.data() + kUrbRecordSize, size - kUrbRecordSize);
        request_.clear();
        return static_cast<ssize_t>(size);
    }
    bool WriteResult(std::span<const uint8_t, kUrbRecordSize>, std::span<const uint8_t> data) override {
        return data.size() <= kUsbMaxTransfer;
    }

private:
    std::vector<uint8_t> request_;
};

void run_redirector(std::span<const uint8_t> input) {
    const std::vector<uint8_t> request(input.begin(), input.begin() + std::min<size_t>(input.size(), 64));
    UsbRedirector redirector([request] { return std::make_unique<StubChannel>(request); });
    redirector.Init(kUsbRedirectionVersion, 1, 4936);
    redirector.MarkReady();
    std::vector<uint8_t> out(kUsbMaxMessage);
    while (input.size() >= 2) {
        const size_t length = std::min<size_t>(input[0] | input[1] << 8, input.size() - 2);
        redirector.Receive(input.subspan(2, length));
        for (int pass = 0; pass < 4; ++pass) redirector.NextMessage(out);
        input = input.subspan(2 + length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> input(data + 1, size - 1);
    static std::vector<uint8_t> out(kUsbMaxMessage);
    switch (data[0] % 3) {
    case 0: read_message(input); break;
    case 1: build(input, out); break;
    default: run_redirector(input); break;
    }
    return 0;
}
