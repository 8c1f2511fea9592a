// The device's USB messages as the link reads them: what each asks for, and
// the bodies that are refused before anything reaches the host controller.
#include <gtest/gtest.h>

#include <vector>

#include "linkwire/usb_messages.h"

namespace {

using namespace linkwire;
using Kind = DeviceUsbMessage::Kind;

// Works on a copy and changes the length word only, so the body keeps its real size while the word
// claims another.
std::vector<uint8_t> with_length_word(std::vector<uint8_t> body, uint32_t n) {
    PutU32(body, kUsbLengthOffset, n);
    return body;
}

std::vector<uint8_t> cut(std::vector<uint8_t> body, size_t size) {
    body.resize(size);
    return body;
}

// `port` is compared only for kinds that name a port, so malformed and ignored cases leave it at
// 0.
struct ReadCase {
    const char* what;
    std::vector<uint8_t> body;
    Kind kind;
    uint32_t port = 0;
};

TEST(DeviceUsbMessages, EachBodyIsReadOrRefused) {
    const std::vector<uint8_t> data(100, 0x5A);
    // The body is 133 bytes: 16 of head, 100 of data and 17 of trailer. The data starts at 16, so
    // a length word of 117 ends exactly at the end of the body and is accepted, while 118 is one
    // byte too many.
    const std::vector<uint8_t> result = UsbResultMessage(UsbWordWithPort(0x1234, 2), data);
    // The wrapping case uses 0xFFFFFFF0: adding the offset of 16 in 32 bits gives 0, which would
    // pass a check made on the sum.
    const ReadCase cases[] = {
        {"attach", UsbPortMessage(kUsbAttach, 1), Kind::kAttach, 1},
        {"the other attach", UsbPortMessage(kUsbAttachOther, 2), Kind::kAttach, 2},
        {"attach of port 7 is read; the redirector ignores it", UsbPortMessage(kUsbAttach, 7), Kind::kAttach, 7},
        {"attach of 9 bytes", cut(UsbPortMessage(kUsbAttach, 1), 9), Kind::kAttach, 1},
        {"attach without its port byte", cut(UsbPortMessage(kUsbAttach, 1), 8), Kind::kMalformed},
        {"detach", UsbPortMessage(kUsbDetach, 0), Kind::kDetach, 0},
        {"result", result, Kind::kResult, 2},
        {"result with n = 0", UsbResultMessage(UsbWordWithPort(1, 1), {}), Kind::kResult, 1},
        {"result whose n reaches past its body", with_length_word(result, 118), Kind::kMalformed},
        {"result whose n ends in the trailer", with_length_word(result, 117), Kind::kResult, 2},
        {"result whose n wraps the offset", with_length_word(result, 0xFFFFFFF0u), Kind::kMalformed},
        {"result beyond one transfer", UsbResultMessage(1, std::vector<uint8_t>(kUsbMaxTransfer + 1)),
         Kind::kMalformed},
        {"result without its length word", cut(result, 15), Kind::kMalformed},
        {"status", UsbStatusMessage(UsbWordWithPort(5, 0), 0xFFFFFF94u), Kind::kStatus, 0},
        {"status of 12 bytes", cut(UsbStatusMessage(5, 1), 12), Kind::kMalformed},
        {"unknown type", UsbPortMessage(200, 1), Kind::kIgnored},
        {"one byte", {132}, Kind::kMalformed},
        {"empty", {}, Kind::kMalformed},
    };
    for (const ReadCase& c : cases) {
        const DeviceUsbMessage message = ReadDeviceUsbMessage(c.body);
        EXPECT_EQ(message.kind, c.kind) << c.what;
        // The port is not compared for a refused or ignored body.
        if (c.kind != Kind::kMalformed && c.kind != Kind::kIgnored) {
            EXPECT_EQ(message.port, c.port) << c.what;
        }
    }
}

TEST(DeviceUsbMessages, ResultCarriesItsIdWithoutThePortBitsAndItsData) {
    const std::vector<uint8_t> data = {1, 2, 3};
    // Bit 29 is not part of the id either.
    const std::vector<uint8_t> body = UsbResultMessage(0xE0000042u, data, true);  // the data points into it
    const DeviceUsbMessage read = ReadDeviceUsbMessage(body);
    ASSERT_EQ(read.kind, Kind::kResult);
    // The top two bits of 0xE0000042 are both set and give port 3; with bit 29 cleared as well,
    // 0x42 is left as the id.
    EXPECT_EQ(read.port, 3u);
    EXPECT_EQ(read.urb_id, 0x42u);
    // For a result the value is its length word, here the 3 bytes of `data`.
    EXPECT_EQ(read.value, 3u);
    EXPECT_TRUE(read.flag_b);
    EXPECT_EQ(std::vector<uint8_t>(read.data.begin(), read.data.end()), data);
}

}  // namespace
