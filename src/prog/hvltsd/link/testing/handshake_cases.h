// Device sides of the handshake's failure cases, shared by the tests over a
// socket pair and those against the real daemon. Each returns the refusal
// text when the device has taken it already, else "".
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "device_test_client.h"
#include "link/handshake/server_handshake.h"
#include "link/testing/frame_builder.h"

namespace handshake_cases {

using namespace std::chrono_literals;

using DeviceSide = std::function<std::string(hvdev::DeviceTestClient&)>;

struct Refusal {
    const char* what;
    DeviceSide device;
    int code;
    std::string logged;  // the error's text in "TS ERROR: %d '%s'"
};
inline void PrintTo(const Refusal& c, std::ostream* os) { *os << c.what; }

inline std::string Raw(hvdev::DeviceTestClient& client, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(client.SendRaw(bytes));
    return "";
}

// A first message of `body_size` bytes with the command and descriptor flags given.
inline std::vector<uint8_t> CliMsgAWith(size_t body_size, uint32_t command, uint16_t flags) {
    std::vector<uint8_t> body(body_size, 0);
    linkwire::PutU32(body, 0, command);
    if (body_size >= kCliMsgAFlagsOffset + 2) linkwire::PutU16(body, kCliMsgAFlagsOffset, flags);
    return Frame(linkwire::kControlSlot, body, 2);
}

inline std::string FailedHandshake(hvdev::DeviceTestClient& client, const hvdev::DeviceProfile& profile,
                                   const hvdev::HandshakeFaults& faults) {
    auto result = client.Handshake(profile, faults);
    EXPECT_FALSE(result.accepted);
    return result.critical_text;
}

inline hvdev::HandshakeFaults KeyBits(uint32_t bits) {
    hvdev::HandshakeFaults faults;
    faults.key_bits = bits;
    return faults;
}

inline hvdev::HandshakeFaults FlippedSectionByte() {
    hvdev::HandshakeFaults faults;
    faults.flip_section_byte = true;
    return faults;
}

inline hvdev::DeviceProfile WrongSecret() {
    hvdev::DeviceProfile profile;
    profile.system_secret.fill(0x77);
    return profile;
}

inline hvdev::DeviceProfile NoMac() {
    hvdev::DeviceProfile profile;
    profile.mac.reset();
    return profile;
}

// The plain form: a full descriptor in the first message, then CliMsgB.
inline std::string PlainHandshake(hvdev::DeviceTestClient& client) {
    auto descriptor = linkwire::InitClientDescriptor(hvdev::DeviceProfile::DefaultDescriptor());
    EXPECT_EQ(descriptor.flags & kHandshakeModeMask, 1);
    std::vector<uint8_t> body(4 + linkwire::kClientDescriptorBaseSize);
    linkwire::PutU32(body, 0, linkwire::kCmdCliMsgA);
    linkwire::PutBytes(body, 4, linkwire::RecordBytes(descriptor).first(linkwire::kClientDescriptorBaseSize));
    EXPECT_TRUE(client.SendRaw(Frame(linkwire::kControlSlot, body, 2)));
    auto plain = client.WaitForControl(linkwire::kCmdSrvMsgA, 20s);
    EXPECT_TRUE(plain && plain->body.size() == linkwire::kServerDescriptionSize);
    return Raw(client, linkwire::BuildCliMsgB(descriptor));
}

}  // namespace handshake_cases
