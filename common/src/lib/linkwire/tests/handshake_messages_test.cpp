/*
 * Compares handshake messages byte by byte with images spelled out by hand. In the property tests
 * a request record goes to AnswerPropertyRequest, and the reply is laid out as a plain body or a
 * payload before the comparison. Fixed cases pin whole framed messages, while a table varies the
 * command, property id and availability of the MAC. The remaining tests cover bodies and buffers
 * that are too short.
 */
#include "linkwire/handshake_messages.h"
#include "golden_image.h"

#include <gtest/gtest.h>

namespace {

using namespace linkwire;

const MacAddress kMac = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};

TEST(HandshakeMessagesTest, CliMsgAGoldenBytes) {
    // The first word counts what follows the 12-byte header: 4 command + 8 magic + 4 flags and
    // version + 12 zeros = 28, or 0x1C.
    const std::vector<uint8_t> expected = {
        0x1C, 0x00, 0x00, 0x00, 0x02, 0x00, 0xFA, 0xFA, 0x00, 0x00, 0x00, 0x00,  // header
        0x01, 0x01, 0x00, 0x00,                                                  // command
        'K',  'E',  'L',  'D',  '4',  '3',  '0',  '0',                           // magic
        0x04, 0x00, 0x06, 0x00,                                                  // flags, version
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
    ExpectSameBytes(BuildCliMsgA(), expected);
}

// The handshake's MAC request: {0, id 1, 0, 0, value 12, 0} behind 0x113 and 3.
std::vector<uint8_t> HandshakeMacRequestBody(uint32_t sub_operation) {
    // Eight words make 32 bytes, the 8 of command and tag and a 24-byte record; sub_operation
    // lands in the record's property id.
    return Cat({Le32(0x113), Le32(3), Le32(0), Le32(sub_operation), Le32(0), Le32(0), Le32(12), Le32(0)});
}

TEST(HandshakeMessagesTest, HandshakeMacReplyGoldenBytes) {
    PropertyRecord request{};
    ASSERT_TRUE(ReadPlainPropertyRecord(HandshakeMacRequestBody(1), request));
    const auto reply = AnswerPropertyRequest(0x113, request, kMac);
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->is_protected);
    const auto message = FrameControlMessage(PlainPropertyReplyBody(*reply));
    // The length 44 is 8 bytes of command and tag, 24 of record and 12 of data. The data is the
    // word 256 and the MAC padded to 8 bytes.
    const std::vector<uint8_t> expected = Cat({Le32(44),
                                               Le16(2),
                                               Le16(0xFAFA),
                                               Le32(0),  // header
                                               Le32(0x114),
                                               Le32(3),  // command, tag
                                               Le32(0),
                                               Le32(1),
                                               Le32(0),
                                               Le32(0),
                                               Le32(12),
                                               Le32(12),  // record
                                               Le32(256),
                                               {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0, 0}});  // MAC data
    ExpectSameBytes(message, expected);
}

struct PropertyCase {
    const char* name;
    uint32_t command;
    uint32_t property_id;
    bool mac_readable;
    bool answered;
    uint32_t reply_command;
    uint32_t result;
    bool is_protected;
    std::vector<uint8_t> data;
};

// An unreadable MAC ends differently by command: 0x10F gets no reply at all, 0x113 gets one with
// result 8 and no data. An unknown id is answered unprotected with 1608 under both.
const PropertyCase kPropertyCases[] = {
    {"MacProtected", 0x10F, 1, true, true, 0x110, 0, true,
     Cat({Le32(256), {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0, 0}})},
    {"MacUnreadableEndsSlot", 0x10F, 1, false, false, 0, 0, false, {}},
    {"JpegWidth", 0x10F, 256, false, true, 0x110, 0, true, Le32(2048)},
    {"UnknownIdPlain", 0x10F, 5, true, true, 0x110, 1608, false, {}},
    {"HandshakeMac", 0x113, 1, true, true, 0x114, 0, false,
     Cat({Le32(256), {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0, 0}})},
    {"HandshakeMacUnreadable", 0x113, 1, false, true, 0x114, 8, false, {}},
    {"HandshakeUnknown", 0x113, 2, true, true, 0x114, 1608, false, {}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PropertyCase.
void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

class PropertyReplyTest : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(PropertyReplyTest, AnswersAsTheTableSays) {
    const auto& c = GetParam();
    // Each word differs, so a swapped field shows. The 0x77 and 99 sit in result and data size,
    // which the reply must overwrite.
    const PropertyRecord request{0xAAAA0001, c.property_id, 0x77, 0xBBBB0002, 12, 99};
    const auto reply = AnswerPropertyRequest(c.command, request, c.mac_readable ? std::optional(kMac) : std::nullopt);
    ASSERT_EQ(reply.has_value(), c.answered);
    if (!reply) return;
    EXPECT_EQ(reply->command, c.reply_command);
    EXPECT_EQ(reply->is_protected, c.is_protected);
    EXPECT_EQ(reply->data, c.data);
    // Only result and data size change; the other words are echoed.
    const std::vector<uint8_t> record = Cat({Le32(0xAAAA0001), Le32(c.property_id), Le32(c.result), Le32(0xBBBB0002),
                                             Le32(12), Le32(uint32_t(c.data.size()))});
    ExpectSameBytes(PropertyReplyPayload(*reply), Cat({record, c.data}));
    const auto plain = PlainPropertyReplyBody(*reply);
    // This must be an ASSERT, because first(8) below needs at least 8 bytes.
    ASSERT_EQ(plain.size(), 32 + c.data.size());
    ExpectSameBytes(std::span(plain).first(8), Cat({Le32(c.reply_command), Le32(3)}));
}

INSTANTIATE_TEST_SUITE_P(Requests, PropertyReplyTest, ::testing::ValuesIn(kPropertyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HandshakeMessagesTest, ShortPropertyBodyIsRefused) {
    PropertyRecord record{};
    // 5 is neither the cleared value nor the body's 12, so it shows that a refused read leaves the
    // record alone.
    record.value = 5;
    const auto body = HandshakeMacRequestBody(1);
    EXPECT_FALSE(ReadPlainPropertyRecord(std::span(body).first(31), record));
    EXPECT_EQ(record.value, 5u);
    EXPECT_TRUE(ReadPlainPropertyRecord(body, record));
    EXPECT_EQ(record.value, 12u);
}

TEST(HandshakeMessagesTest, ByteIoRefusesOutOfRangeAccess) {
    std::vector<uint8_t> buffer(6);
    EXPECT_THROW(PutU32(buffer, 3, 1), std::out_of_range);
    // Adding 4 to this offset wraps round to 2, so a check that compares offset + 4 with the size
    // would let it through.
    EXPECT_THROW(PutU32(buffer, SIZE_MAX - 1, 1), std::out_of_range);
    uint32_t value = 9;
    EXPECT_FALSE(GetU32(buffer, 3, value));
    EXPECT_FALSE(GetU32(buffer, SIZE_MAX - 2, value));
    EXPECT_EQ(value, 9u);
    // Offset 4 plus 2 bytes ends exactly at the buffer's size of 6, the last position that is
    // allowed.
    PutU16(buffer, 4, 0xBEEF);
    EXPECT_EQ(buffer[4], 0xEF);
    EXPECT_EQ(buffer[5], 0xBE);
}

}  // namespace
