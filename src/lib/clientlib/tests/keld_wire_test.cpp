// The information request and reply of the device discovery protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "clientlib/keld_wire.h"

namespace {

// Checks the discovery encoder and decoder against bytes placed by hand, using local helpers that
// write without bounds checks into vectors already long enough. Most tests take a full reply,
// damage or replace one part and decode it again. They separate two outcomes: a datagram that is
// no answer to this request gives nothing, while a genuine answer lacking a complete identity
// block is accepted without an identity.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
void put_text(std::vector<std::uint8_t>& b, std::size_t at, const std::string& text) {
    std::memcpy(b.data() + at, text.data(), text.size());
}

// A full reply as a device sends it.
std::vector<std::uint8_t> reply(std::uint16_t sequence, bool markers = true) {
    // Filled with 0xEE and not zero, so that a reader running past a field picks up visible junk
    // instead of a handy terminator.
    std::vector<std::uint8_t> b(600, 0xEE);
    put16(b, 8, kKeldInfoReplyType);
    put16(b, 10, sequence);
    if (markers) {
        put32(b, 180, kKeldIdentityMarker);
        put32(b, 288, kKeldIdentityMarker);
    }
    // The text fills its eight bytes and 0xEE follows at 224, so the reader has to stop at the
    // field's end by itself.
    put_text(b, 216, std::string("FW 4.0.1", 8));
    put_text(b, 225, std::string("office-7", 8));
    // 225 + 8 = 233: this ends the name, which is shorter than its field.
    b[233] = 0;
    return b;
}

TEST(KeldInfoRequest, LayoutIsLittleEndianWithZeroPadding) {
    KeldInfoRequest request = keld_encode_info_request(0xBEEF);
    std::vector<std::uint8_t> expected(21, 0);
    put32(expected, 12, 0xAA550005);
    put16(expected, 16, 1);
    // The two bytes differ, so a swapped order would show: EF goes to 18 and BE to 19.
    put16(expected, 18, 0xBEEF);
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin(), request.end()), expected);
}

TEST(KeldInfoReply, IdentityNeedsBothMarkers) {
    auto answer = keld_decode_info_reply(reply(77), 77);
    ASSERT_TRUE(answer && answer->identity);
    EXPECT_EQ(answer->identity->firmware_text, "FW 4.0.1");
    EXPECT_EQ(answer->identity->host_name, "office-7");

    // Each marker is removed in turn from a fresh reply, since a reader that looked at only one of
    // them would pass half of this test.
    for (std::size_t missing : {180u, 288u}) {
        auto b = reply(77);
        put32(b, missing, 0);
        answer = keld_decode_info_reply(b, 77);
        ASSERT_TRUE(answer) << missing;
        EXPECT_FALSE(answer->identity) << missing;
    }
}

TEST(KeldInfoReply, OnlyAnInformationReplyToThisRequestCounts) {
    // The reply is well formed but answers request 78, so it must not be taken for the answer to
    // 77.
    EXPECT_FALSE(keld_decode_info_reply(reply(78), 77));
    auto wrong_type = reply(77);
    put16(wrong_type, 8, 4);
    EXPECT_FALSE(keld_decode_info_reply(wrong_type, 77));
    // Too short to hold the type: the missing bytes read as zero.
    auto short_reply = reply(77);
    // Nine bytes keep offset 8 but nothing of the sequence at 10, which therefore cannot match 77.
    short_reply.resize(9);
    EXPECT_FALSE(keld_decode_info_reply(short_reply, 77));
    // Long enough for type and sequence but not for the identity block.
    short_reply = reply(77);
    // 200 bytes still include the first marker at 180 but not the second at 288.
    short_reply.resize(200);
    auto answer = keld_decode_info_reply(short_reply, 77);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->identity);
}

TEST(KeldInfoReply, HostNameEndsAtZeroOrFfAndLosesTrailingBlanks) {
    struct Case {
        std::string field;  // bytes from offset 225
        std::string expected;
    };
    const Case cases[] = {
        {std::string("lab pc  \xFFjunk", 13), "lab pc"},
        {std::string("lab\0pc", 6), "lab"},
        {std::string(63, 'n'), std::string(63, 'n')},  // the whole field; the marker follows
        {std::string("   ", 3) + std::string(1, '\0'), ""},
    };
    for (const Case& c : cases) {
        auto b = reply(5);
        // Clears the whole field, 63 bytes, so that nothing of the default name is left behind a
        // shorter one.
        std::fill(b.begin() + 225, b.begin() + 288, 0);
        // Limits the text to the field, as a longer one would overwrite the marker at 288 and lose
        // the identity.
        put_text(b, 225, c.field.substr(0, 63));
        auto answer = keld_decode_info_reply(b, 5);
        ASSERT_TRUE(answer && answer->identity);
        EXPECT_EQ(answer->identity->host_name, c.expected);
    }
}

TEST(KeldInfoReply, FirmwareTextStopsAtZero) {
    auto b = reply(5);
    // The x characters after the NUL lie inside the field and must not come back.
    put_text(b, 216, std::string("V2\0xxxxx", 8));
    auto answer = keld_decode_info_reply(b, 5);
    ASSERT_TRUE(answer && answer->identity);
    EXPECT_EQ(answer->identity->firmware_text, "V2");
}

}  // namespace
