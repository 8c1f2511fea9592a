/*
 * Compares replies and notifications byte for byte with images written by hand, then runs
 * decode_reply the other way on replies made from such an image. The reply tests go from a stamped
 * ping through decode_request into make_reply. The notification tests build a message first and
 * fill in its receiver afterwards. The decoding tests take their input from reply_bytes instead of
 * make_reply, so an error common to writer and reader cannot hide itself.
 */
#include "netapi/reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_image.h"
#include "netapi/request_builder.h"
#include "records/record_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The decoded request points into its bytes, so the buffer is static and still exists after the
// return. Later calls stamp the same values over it again. The thread id 0x04030201 lies in memory
// as 01 02 03 04, which makes a wrong byte order visible.
NetApiRequest stamped_ping() {
    static Bytes ping = build_ping();
    stamp_request(ping, 0x04030201, 7);
    return *decode_request(ping);
}

TEST(Reply, PingReplyAsTheProtocolShowsIt) {
    const Bytes expected = {
        0x5A, 0x43, 0x99, 0x36, 0x34, 0x00, 0x00, 0x00,  // header, 52 bytes
        0,    0,    0,    0,    0,    0,    0,    0,     //
        0x18, 0x20, 0x00, 0x00,                          // 8216
        0,    0,    0,    0,    0,    0,    0,    0,     //
        0x00, 0x00, 0x00, 0x00,                          // flags, no data offset
        0x00, 0x00, 0x00, 0x00,                          // no data
        0x01, 0x02, 0x03, 0x04,                          // thread id
        0x07, 0x00, 0x00, 0x00,                          // sequence
        0x01, 0x00, 0x00, 0x00,                          // result 1
        0x00, 0x00, 0x00, 0x00,                          // value
    };
    EXPECT_EQ(as_vector(record_bytes(make_reply(stamped_ping(), kNetApiPingAnswer, 0, 0))), expected);
}

TEST(Reply, DataFollowsTheHeader) {
    // make_reply gets the data's size but not the data: the record compared below is the bare
    // 52-byte header, while its size field already counts 52 + 136 = 188. The image leaves the
    // result at offset 44 zero, the value of kNetApiSuccess.
    const NetApiReply reply = make_reply(stamped_ping(), kNetApiSuccess, 9, 136);
    const Bytes expected = GoldenImage(52)
                               .Bytes(0, {'Z', 'C', 0x99, 0x36})
                               .U32(4, 52 + 136)
                               .U32(16, 8216)
                               .U16(30, 52)
                               .U32(32, 136)
                               .U32(36, 0x04030201)
                               .U32(40, 7)
                               .U32(48, 9)
                               .Get();
    EXPECT_EQ(as_vector(record_bytes(reply)), expected);
}

TEST(Notification, SessionEventCarriesTheRecord) {
    SessionRecordFields fields;
    fields.device_type = DEVICE_TYPE_NETWORK;
    fields.display_number = 12;
    fields.station_id = 4102;
    const SessionRecord record = make_session_record(fields);
    const auto record_image = record_bytes(record);
    std::optional<Bytes> message =
        build_notification({NETAPI_EVENT_SESSION_STARTED, 4102, 0, kSessionRecordTag}, record_image);
    ASSERT_TRUE(message);
    // The receiver is filled in after building, at offset 28, so that field is still open when
    // build_notification returns.
    ASSERT_TRUE(set_notification_receiver(*message, 3));

    Bytes expected = GoldenImage(56)
                         .Bytes(0, {'Z', 'C', 0x1B, 0x36})
                         .U32(4, 56 + 332)
                         .U32(16, 4209)
                         .U32(28, 3)
                         .U32(32, 262)
                         .U32(36, 4102)
                         .U32(48, 0x5602)
                         .U16(52, 56)
                         .U16(54, 332)
                         .Get();
    // The record must follow the 56-byte header directly, where the offset field at 52 points. Its
    // expected bytes come from record_image itself, so this test covers the record's place and not
    // its content.
    expected.insert(expected.end(), record_image.begin(), record_image.end());
    EXPECT_EQ(*message, expected);
}

TEST(Notification, RemovalCarriesNoRecord) {
    std::optional<Bytes> message = build_notification({NETAPI_EVENT_SESSION_REMOVED, 4102, 0, 0}, {});
    ASSERT_TRUE(message);
    ASSERT_TRUE(set_notification_receiver(*message, 0xFFFFFFFF));
    const Bytes expected = GoldenImage(56)
                               .Bytes(0, {'Z', 'C', 0x1B, 0x36})
                               .U32(4, 56)
                               .U32(16, 4209)
                               .U32(28, 0xFFFFFFFF)
                               .U32(32, 257)
                               .U32(36, 4102)
                               .Get();
    EXPECT_EQ(*message, expected);
    // 65536 bytes are one more than the 16-bit size field at offset 54 can express, so no message
    // may come back.
    EXPECT_FALSE(build_notification({}, Bytes(0x10000, 0)));
}

// Reply bytes for the client: a 52-byte header and its data.
Bytes reply_bytes(uint32_t size, uint16_t data_offset, uint32_t data_size, size_t length) {
    // The announced size and the real length are separate arguments so that a case can make them
    // disagree. The length must be at least 52, as the header fields are written in any case.
    GoldenImage image(length);
    image.Bytes(0, {'Z', 'C', 0x99, 0x36})
        .U32(4, size)
        .U32(16, 8214)
        .U16(30, data_offset)
        .U32(32, data_size)
        .U32(36, 11)
        .U32(40, 12)
        .U32(44, static_cast<uint32_t>(-1))
        .U32(48, 5);
    // Data bytes hold their own offset, 52, 53 and so on, so a reader that starts one byte off
    // returns different values.
    for (size_t i = 52; i < length; ++i) image.Bytes(i, {static_cast<uint8_t>(i)});
    return image.Get();
}

TEST(DecodeReply, ReadsResultValueAndData) {
    const Bytes bytes = reply_bytes(60, 52, 8, 60);
    const std::optional<NetApiReplyView> reply = decode_reply(bytes);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->command, 8214u);
    EXPECT_EQ(reply->thread_id, 11u);
    EXPECT_EQ(reply->sequence, 12u);
    EXPECT_EQ(reply->result, -1);
    EXPECT_EQ(reply->value, 5u);
    EXPECT_EQ(reply->data_size, 8u);
    EXPECT_EQ(Bytes(reply->data.begin(), reply->data.end()), Bytes(bytes.begin() + 52, bytes.end()));
}

TEST(DecodeReply, RefusesRepliesWhoseDataLiesOutside) {
    struct Row {
        std::string name;
        Bytes bytes;
        bool readable;
    };
    Bytes request_kind = reply_bytes(52, 0, 0, 52);
    request_kind[2] = 0x19;
    // The size field still says 52 but 51 bytes remain, so the last header field is incomplete.
    Bytes cut = reply_bytes(52, 0, 0, 52);
    cut.pop_back();
    // The rows near a limit differ from a good reply in one respect. Offset 44 with 8 bytes ends
    // at 52, inside the message, but starts in the header. 52 + 9 = 61 passes the end at 60. 56 +
    // 0xFFFFFFFC wraps to 52 in 32 bits and would look as if it fitted, so the check must not rely
    // on that sum. With size 0 the offset is not looked at, even at 0xFFFF.
    const Row rows[] = {
        {"no_data", reply_bytes(52, 0, 0, 52), true},
        {"no_data_ignores_the_offset", reply_bytes(52, 0xFFFF, 0, 52), true},
        {"request_kind", request_kind, false},
        {"shorter_than_the_header", cut, false},
        {"size_differs_from_length", reply_bytes(61, 52, 8, 60), false},
        {"data_offset_inside_the_header", reply_bytes(60, 44, 8, 60), false},
        {"data_beyond_the_end", reply_bytes(60, 52, 9, 60), false},
        {"data_size_wraps", reply_bytes(60, 56, 0xFFFFFFFC, 60), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(decode_reply(row.bytes).has_value(), row.readable) << row.name;
    }
}

}  // namespace
