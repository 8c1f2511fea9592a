// The server's handshake messages against images written from the published
// layouts: every offset and value below is spelled out, none is taken from
// the definitions under test.
#include "linkwire/server_messages.h"
#include "golden_image.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace linkwire;

// The frame header of a control message: {length, 2, 0xFAFA, 0}.
GoldenImage ControlMessage(size_t body_length) {
    GoldenImage image(12 + body_length);
    image.U32(0, static_cast<uint32_t>(body_length)).U16(4, 2).U16(6, 0xFAFA).U32(8, 0);
    return image;
}

TEST(ServerMessagesTest, SrvMsgAKeyGoldenBytes) {
    std::array<uint8_t, 128> modulus{};
    for (size_t i = 0; i < modulus.size(); ++i) modulus[i] = static_cast<uint8_t>(0x80 + i);
    // Stale bytes in the output must not survive.
    std::vector<uint8_t> out(600, 0xEE);

    const size_t size = BuildSrvMsgAKey(out, 17, modulus);

    ASSERT_EQ(size, 172u);
    GoldenImage expected = ControlMessage(160);
    expected
        .U32(12 + 0, 0x102)        // command
        .Bytes(12 + 28, {32, 17})  // key size in words, public exponent
        .Bytes(12 + 32, modulus);  // 30..31 and 4..27 stay zero
    ExpectSameBytes(std::span(out).first(size), expected.Get());
}

struct DescriptionCase {
    const char* name;
    uint32_t command;
    uint16_t encrypted;
    size_t descriptor_size;  // what the device sent
    size_t echoed;           // descriptor bytes from offset 22 that reach the echo
};

const DescriptionCase kDescriptionCases[] = {
    {"PlainSrvMsgA", 0x102, 0, 2644, 322},
    {"SrvMsgBBeforeProtection", 0x104, 1, 1540, 322},
    // A descriptor that ends inside its channel list leaves the rest of the echo zero.
    {"ShortDescriptor", 0x102, 0, 40, 18},
    {"NoChannelList", 0x102, 0, 22, 0},
};

void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

class ServerDescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(ServerDescriptionTest, GoldenBytes) {
    const auto& c = GetParam();
    std::vector<uint8_t> descriptor(c.descriptor_size);
    for (size_t i = 0; i < descriptor.size(); ++i) descriptor[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> out(600, 0xEE);

    const size_t size = BuildServerDescription(out, c.command, c.encrypted, descriptor);

    ASSERT_EQ(size, 504u);
    GoldenImage expected = ControlMessage(492);
    expected.U32(12 + 0, c.command)
        .Text(12 + 4, "LNXSRV ")  // and its zero at 11
        .U16(12 + 12, c.encrypted)
        .U16(12 + 14, 0x0302)
        .U16(12 + 16, 0x0208);  // 18..27 reserved; 350.. authenticator left to the server
    if (c.echoed > 0) expected.Bytes(12 + 28, std::span(descriptor).subspan(22, c.echoed));
    ExpectSameBytes(std::span(out).first(size), expected.Get());
}

INSTANTIATE_TEST_SUITE_P(Forms, ServerDescriptionTest, ::testing::ValuesIn(kDescriptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServerMessagesTest, MacRequestGoldenBytes) {
    std::vector<uint8_t> out(100, 0xEE);

    const size_t size = PrepareGetPropertyReq(out, 1, 12);

    ASSERT_EQ(size, 44u);
    GoldenImage expected = ControlMessage(32);
    expected
        .U32(12 + 0, 0x113)  // command
        .U32(12 + 4, 3)      // tag of a plain property message
        .U32(12 + 8, 0)      // the record: reserved
        .U32(12 + 12, 1)     // property id: the MAC address
        .U32(12 + 16, 0)     // result
        .U32(12 + 20, 0)     // reserved
        .U32(12 + 24, 12)    // value
        .U32(12 + 28, 0);    // data size
    ExpectSameBytes(std::span(out).first(size), expected.Get());
}

}  // namespace
