/*
 * Pins the byte layout of the session records by building each one from plain values and comparing
 * its whole image with a golden one. Because every byte is compared, a moved field, a changed
 * width or a stray value in a gap fails as well. Other tests push texts past their field widths
 * and check that the neighbouring fields survive. The last one walks the result codes of a list
 * request at the exact sizes where they change.
 */
#include "records/session_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "golden_image.h"
#include "known_session.h"
#include "records/identity.h"
#include "records/record_bytes.h"
#include "records/text_field.h"

namespace {

// A fresh, fully filled set on each call, so the overlong text test can replace four texts and
// leave the numbers around them as they are in the golden bytes.
SessionRecordFields known_fields() {
    SessionRecordFields fields;
    fields.device_type = DEVICE_TYPE_NETWORK;
    fields.state = SESSION_AUTHORIZED;
    fields.display_number = known::kDisplay;
    fields.station_id = known::kStationId;
    fields.serial_number = known::kSerial;
    fields.title = "Session 7";
    fields.device_name = known::kHostName;
    fields.device_address = known::kAddressNetworkOrder;
    fields.start_time = known::kStartTime;
    fields.version = known::kVersion;
    fields.user_name = known::kUser;
    return fields;
}

TEST(SessionRecord, KnownSessionGoldenBytes) {
    // The start time is stored low half first: 0x256D4000 gives 00 40 6D 25 and 0x01BF53EB gives
    // EB 53 BF 01. The text at 268 is not among the input fields; make_session_record derives
    // ":12" from the display number.
    const auto expected = GoldenImage(332)
                              .Bytes(0, {0x02, 0x56})
                              .U16(2, 1)
                              .U32(8, 3)
                              .U32(16, 12)
                              .U32(20, 4102)
                              .U32(24, 4102)
                              .Text(28, "Session 7")
                              .Text(92, "thin-07")
                              // Network byte order, as the socket layer gave it.
                              .Bytes(156, {0xC0, 0xA8, 0x01, 0x14})
                              .Bytes(164, {0x00, 0x40, 0x6D, 0x25, 0xEB, 0x53, 0xBF, 0x01})
                              .Text(172, " KELD 4300 (2)  Ver 3.1 Build 20021")
                              .Text(236, "alice")
                              .Text(268, ":12")
                              .Get();
    EXPECT_EQ(as_vector(record_bytes(make_session_record(known_fields()))), expected);
}

TEST(SessionRecord, UsbBoxWaitingForItsDisplayWithoutUser) {
    SessionRecordFields fields;
    fields.device_type = DEVICE_TYPE_USB_BOX;
    fields.state = SESSION_STARTED;
    // A negative display number must survive both forms: as a 32-bit value it is 0xFFFFD499,
    // stored 99 D4 FF FF, and as text it keeps its sign, ":-11111". The texts left unset must come
    // out as zero bytes.
    fields.display_number = -11111;
    fields.station_id = 0x31;
    fields.serial_number = 5;
    fields.title = "Session 2";
    const auto expected = GoldenImage(332)
                              .Bytes(0, {0x02, 0x56})
                              .U16(2, 3)
                              .U32(8, 2)
                              .Bytes(16, {0x99, 0xD4, 0xFF, 0xFF})
                              .U32(20, 0x31)
                              .U32(24, 5)
                              .Text(28, "Session 2")
                              .Text(268, ":-11111")
                              .Get();
    EXPECT_EQ(as_vector(record_bytes(make_session_record(fields))), expected);
}

// Title, device name and version have 64 bytes each and the user name 32, so 100 characters are
// cut to 63 and 32 characters to 31. The user name is exactly one too long, which catches a limit
// that forgets the terminator.
TEST(SessionRecord, OverlongTextsKeepTheirTerminators) {
    const std::string long_text(100, 'x');
    const std::string long_user(32, 'u');
    SessionRecordFields fields = known_fields();
    fields.title = long_text;
    fields.device_name = long_text;
    fields.version = long_text;
    fields.user_name = long_user;
    const SessionRecord record = make_session_record(fields);
    EXPECT_EQ(read_text_field(record.title), std::string(63, 'x'));
    EXPECT_EQ(read_text_field(record.device_name), std::string(63, 'x'));
    EXPECT_EQ(read_text_field(record.version), std::string(63, 'x'));
    EXPECT_EQ(read_text_field(record.user_name), std::string(31, 'u'));
    // The address starts at 156, right behind the device name, so a name written past its field
    // would show here. The unary plus passes a copy of the value instead of a reference to the
    // member.
    EXPECT_EQ(+record.device_address, known::kAddressNetworkOrder);
}

// The header is 44 bytes and names its own size at 4, the size of one record at 12 and the number
// of sessions at 14; only the last depends on the argument. For 255 sessions the list takes 44 +
// 84660 = 84704 bytes.
TEST(SessionListHeader, GoldenBytesAndSizes) {
    const auto empty = GoldenImage(44).U32(4, 44).U16(12, 332).U16(14, 0).Bytes(24, {0x02, 0x56, 0x01, 0x8C}).Get();
    EXPECT_EQ(as_vector(record_bytes(make_session_list_header(0))), empty);
    const auto two = GoldenImage(44).U32(4, 44).U16(12, 332).U16(14, 2).Bytes(24, {0x02, 0x56, 0x01, 0x8C}).Get();
    EXPECT_EQ(as_vector(record_bytes(make_session_list_header(2))), two);
    EXPECT_EQ(session_list_size(0), 44u);
    EXPECT_EQ(session_list_size(255), 44u + 332u * 255u);
}

TEST(SessionInfoRecord, CopiesTheNodePathWhole) {
    char node_path[128] = {};
    std::strcpy(node_path, "/dev/hvusb0");
    // The path starts at 8, so its last byte lands at 8 + 127 = 135. A copy that stopped at the
    // first zero would lose it.
    node_path[127] = 'z';  // whatever the session's field holds travels as is
    const auto expected = GoldenImage(136).U32(0, 3).U32(4, 0x31).Text(8, "/dev/hvusb0").Text(135, "z").Get();
    EXPECT_EQ(as_vector(record_bytes(make_session_info_record(DEVICE_TYPE_USB_BOX, 0x31, node_path))), expected);
}

TEST(SessionProgramRecord, GoldenBytesAndFullFields) {
    const auto expected =
        GoldenImage(648).U32(0, 1).U32(4, 4102).Text(8, "/usr/bin/xterm -ls").Text(520, "/home/alice").Get();
    EXPECT_EQ(as_vector(record_bytes(make_session_program_record(DEVICE_TYPE_NETWORK, known::kStationId,
                                                                 "/usr/bin/xterm -ls", "/home/alice"))),
              expected);

    // A program that fills its field has no terminator; the folder after it
    // stays intact and a longer folder is cut at its own field's end.
    const SessionProgramRecord full =
        make_session_program_record(DEVICE_TYPE_NETWORK, 1, std::string(600, 'p'), std::string(200, 'f'));
    const auto bytes = record_bytes(full);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 520), std::string(512, 'p'));
    EXPECT_EQ(std::string(bytes.begin() + 520, bytes.end()), std::string(128, 'f'));
    // With no zero byte inside the field, the read has to end at the field's width and not run on
    // into the folder.
    EXPECT_EQ(read_text_field(full.program), std::string(512, 'p'));
}

TEST(SessionListResult, FlagsThenCapacity) {
    struct Row {
        uint32_t flags;
        uint32_t capacity;
        size_t sessions;
        int32_t result;
    };
    // One session needs 44 + 332 = 376 bytes, so 376 passes and 375 gives 122. An empty list still
    // needs its 44-byte header. A flag among the low six bits gives 87 whatever the capacity.
    const Row rows[] = {
        {0, 44, 0, 0},
        {0, 44, 1, 122},
        {0, 376, 1, 0},
        {0, 375, 1, 122},
        {0x01, 0xFFFF, 0, 87},
        {0x20, 0xFFFF, 0, 87},
        {0x40, 44, 0, 0},  // only the six low bits are reserved
        {0x01, 0, 5, 87},  // flags are judged first
        {0, static_cast<uint32_t>(session_list_size(kSessionNumberLast)), 255, 0},
        {0, static_cast<uint32_t>(session_list_size(kSessionNumberLast)) - 1, 255, 122},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(session_list_result(row.flags, row.capacity, row.sessions), row.result)
            << row.flags << " " << row.capacity << " " << row.sessions;
    }
}

}  // namespace
