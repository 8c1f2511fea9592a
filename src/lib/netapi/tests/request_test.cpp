/*
 * Follows a request through the steps of reading it: decoding the bytes, finding the data part,
 * checking the parameters and sizing the reply buffer. Input comes from the client's builders
 * where they can produce it, and from request_image or a patched copy where a field has to be
 * wrong. The tables hold the bytes and pass them through decoded, whose result refers to those
 * bytes, so a test keeps them in a named variable or a table row while it uses the request.
 */
#include "netapi/request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netapi/request_builder.h"
#include "records/record_bytes.h"
#include "request_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

// EXPECT is used because ASSERT needs a function returning void. If decoding fails, the failure is
// recorded and an empty request goes back, so the caller carries on without touching an empty
// optional.
NetApiRequest decoded(const Bytes& bytes) {
    std::optional<NetApiRequest> request = decode_request(bytes);
    EXPECT_TRUE(request.has_value());
    return request.value_or(NetApiRequest{});
}
// The request points into its bytes: they must outlive it.
NetApiRequest decoded(Bytes&&) = delete;

TEST(DecodeRequest, RefusesWhatCannotBeReadAsARequest) {
    const Bytes ping = build_ping();
    EXPECT_TRUE(decode_request(ping));

    Bytes reply_kind = ping;
    reply_kind[2] = 0x99;
    EXPECT_FALSE(decode_request(reply_kind));

    // The size field still says 48 while 49 bytes are there. The two must be equal, so surplus
    // bytes are refused and not ignored.
    Bytes longer_than_announced = ping;
    longer_than_announced.push_back(0);
    EXPECT_FALSE(decode_request(longer_than_announced));

    // Flag 0x4 promises 64 bytes that a 48-byte message does not have.
    const Bytes short_of_its_part = request_image({NETAPI_PING, kNetApiFlagPart64, 48}).Get();
    EXPECT_FALSE(decode_request(short_of_its_part));
}

TEST(DecodeRequest, ArgumentsBeyondTheCommandPartReadAsZero) {
    // A 48-byte part followed by 16 data bytes that look like arguments.
    const Bytes bytes = request_image({NETAPI_GET_SESSION_RECORDS, 0, 64, 48, 16})
                            .U32(44, 7)
                            .U32(48, 0x11111111)
                            .U32(60, 0x22222222)
                            .Get();
    const NetApiRequest request = decoded(bytes);
    EXPECT_EQ(request.part_size, 48u);
    // The argument at 44 fills the last four bytes of the 48-byte part. The one at 48 is data here
    // and reads as zero although the message holds 0x11111111 there, so data cannot pass for an
    // argument. Offset 64 lies past the whole message and must read as zero too.
    EXPECT_EQ(request.Argument(44), 7u);
    EXPECT_EQ(request.Argument(48), 0u);
    EXPECT_EQ(request.Argument(60), 0u);
    EXPECT_EQ(request.Argument(64), 0u);
}

// The data-part rules, with Cmd.size equal to the message's length.
struct DataPartCase {
    std::string name;
    uint16_t flags;
    uint32_t size;
    uint16_t data_offset;
    uint32_t data_size;
    bool usable;
    size_t expected_offset = 0;
    size_t expected_size = 0;
};

// A usable case gives the offset and size of the span it expects. The others leave both at zero,
// and the test does not compare them.
class DataPartTable : public ::testing::TestWithParam<DataPartCase> {};

TEST_P(DataPartTable, UsableOnlyWhenEverySizeAddsUp) {
    const DataPartCase& c = GetParam();
    const Bytes bytes = request_image({NETAPI_SET_SESSION_PROGRAM, c.flags, c.size, c.data_offset, c.data_size}).Get();
    const std::optional<std::span<const uint8_t>> data = request_data_part(decoded(bytes));
    ASSERT_EQ(data.has_value(), c.usable);
    if (c.usable) {
        // The difference of the two pointers shows that the span lies inside the message itself
        // and is not a copy, and also where it starts.
        EXPECT_EQ(data->data() - bytes.data(), static_cast<ptrdiff_t>(c.expected_offset));
        EXPECT_EQ(data->size(), c.expected_size);
    }
}

// The flags choose where data may begin: 0x4 after 64 bytes, 0x2 after 56, neither after 48.
// Offset and size must then add up to the message's length: 64 + 10 = 74 is usable, 64 + 9 = 73
// and 60 + 10 = 70 are not. With 0x1 the size is taken from the end, 74 - 64 = 10, and the field's
// 999 is ignored. There an offset of 0xFFFF in a 64-byte message must be refused before
// subtracting, as the difference would be negative.
INSTANTIATE_TEST_SUITE_P(Request, DataPartTable,
                         ::testing::Values(DataPartCase{"after_the_64_byte_part", 0x4, 74, 64, 10, true, 64, 10},
                                           DataPartCase{"after_the_56_byte_part", 0x2, 60, 56, 4, true, 56, 4},
                                           DataPartCase{"after_the_48_byte_part", 0x0, 52, 48, 4, true, 48, 4},
                                           DataPartCase{"size_from_the_end_ignores_the_field", 0x5, 74, 64, 999, true,
                                                        64, 10},
                                           DataPartCase{"size_zero_is_no_data", 0x4, 64, 0, 0, false},
                                           DataPartCase{"size_field_does_not_add_up", 0x4, 74, 64, 9, false},
                                           DataPartCase{"offset_does_not_add_up", 0x4, 74, 60, 10, false},
                                           DataPartCase{"size_from_the_end_with_offset_zero", 0x5, 74, 0, 0, false},
                                           DataPartCase{"offset_beyond_the_message", 0x5, 64, 0xFFFF, 0, false},
                                           DataPartCase{"huge_size_field", 0x4, 74, 64, 0xFFFFFFFF, false}),
                         [](const ::testing::TestParamInfo<DataPartCase>& info) { return info.param.name; });

// Requests as a client builds them, and the same with one field changed.
Bytes patched(Bytes bytes, size_t offset, uint32_t value) {
    // The argument is taken by value, so the caller's bytes stay as they were. memcpy allows an
    // offset that is not aligned. The four bytes from the offset on must lie within the message.
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
    return bytes;
}

// Needed for 16-bit fields with a neighbour: four bytes written to the flags at 28 would also
// overwrite the data offset at 30.
Bytes patched_u16(Bytes bytes, size_t offset, uint16_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
    return bytes;
}

// The station is the one field that varies between cases, as zero there is refused by the data
// check. The remaining fields are as make_device_record leaves them, apart from the device type.
Bytes device_record_bytes(uint32_t station_id) {
    DeviceRecord record = make_device_record();
    record.device_type = DEVICE_TYPE_NETWORK;
    record.station_id = station_id;
    const auto bytes = record_bytes(record);
    return Bytes(bytes.begin(), bytes.end());
}

// The builder's result is dereferenced at once, so the data must be small enough for it to accept.
Bytes create_session(const Bytes& data) { return *build_create_session(0, 1, 0, 0x0100007F, data); }
Bytes set_program(uint32_t station_id, const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // The bytes go in exactly as given, with no terminator added. A case that wants the closing
    // zero puts it into the string and passes the length.
    return *build_set_session_program(station_id, std::span(bytes, text.size()));
}
// The value to check lies at offset 44, the last field of a 48-byte command part.
Bytes register_for(uint32_t key) { return request_image({NETAPI_REGISTER, 0x1, 48}).U32(44, key).Get(); }
// The builder refuses station 0, so a valid message for station 1 is built first and its station
// at offset 52 is overwritten. That way the server's own check can be tested with zero.
Bytes set_display(uint32_t station_id) { return patched(*build_set_display_number(1, 12), 52, station_id); }
// Clearing the flags shrinks the command part to 48 bytes, so arguments from offset 48 on are no
// longer read. The message's length and its other fields stay the same.
Bytes without_flags(const Bytes& bytes) { return patched_u16(bytes, 28, 0); }

struct ParameterCase {
    std::string name;
    Bytes request;
    int32_t result;  // of the header check, else of the data check
};

class ParameterTable : public ::testing::TestWithParam<ParameterCase> {};

// What the server answers before any session is looked at.
int32_t protocol_result(const NetApiRequest& request) {
    // The header check comes first and any nonzero result ends the matter. The two commands with a
    // data check reach it with a valid header, which is why a ParameterCase has a single result
    // for both stages.
    if (int32_t result = check_request_parameters(request)) return result;
    if (request.command == NETAPI_CREATE_SESSION) return create_session_device(request).result;
    if (request.command == NETAPI_SET_SESSION_PROGRAM) return session_program_text(request).result;
    return kNetApiSuccess;
}

TEST_P(ParameterTable, ProtocolAnswer) { EXPECT_EQ(protocol_result(decoded(GetParam().request)), GetParam().result); }

// In this table 87 answers a missing flag, a station of zero or a value out of range, and 1784
// answers sizes that do not fit. Zero is not refused everywhere: start_session of kind 2 with 0
// passes this stage, and ping needs no flag. Stop kinds 1, 2 and 4 are accepted, while 0 and 3 are
// not. A program text of one zero byte is well formed but empty and has its own result, 0x310013,
// whereas a text without its terminator counts as a size error.
INSTANTIATE_TEST_SUITE_P(
    Request, ParameterTable,
    ::testing::Values(ParameterCase{"create_whole_record", create_session(device_record_bytes(4102)), 0},
                      ParameterCase{"create_without_flag_4", without_flags(create_session(device_record_bytes(4102))),
                                    87},
                      ParameterCase{"create_size_field_off_by_one",
                                    patched(create_session(device_record_bytes(4102)), 32, 3779), 1784},
                      ParameterCase{"create_without_data", create_session({}), 1784},
                      ParameterCase{"create_part_of_a_record", create_session(Bytes(100, 0)), 1784},
                      ParameterCase{"create_record_and_one_byte_more",
                                    [] {
                                        // The builder computes its size fields from the longer
                                        // data, so the header adds up and the record's length
                                        // alone is wrong.
                                        Bytes data = device_record_bytes(4102);
                                        data.push_back(0);
                                        return create_session(data);
                                    }(),
                                    1784},
                      ParameterCase{"create_record_with_wrong_size_field",
                                    patched_u16(create_session(device_record_bytes(4102)), 64, 3781), 1784},
                      ParameterCase{"create_station_zero", create_session(device_record_bytes(0)), 87},
                      ParameterCase{"register_4209", register_for(4209), 0},
                      ParameterCase{"register_4210", register_for(4210), 87},
                      ParameterCase{"list_capacity_zero", build_get_session_records(0, 0), 1784},
                      ParameterCase{"list_capacity_44", build_get_session_records(0, 44), 0},
                      ParameterCase{"info_capacity_zero", build_get_session_info(12, 0), 1784},
                      ParameterCase{"info_capacity_one", build_get_session_info(12, 1), 0},
                      ParameterCase{"program_capacity_zero", build_get_session_program(12, 0), 1784},
                      ParameterCase{"start_station_zero", build_start_session(1, 0), 87},
                      ParameterCase{"start_station", build_start_session(1, 4102), 0},
                      ParameterCase{"start_without_flag_4", without_flags(build_start_session(1, 4102)), 87},
                      ParameterCase{"start_by_display_zero_goes_to_the_list", build_start_session(2, 0), 0},
                      ParameterCase{"stop_kind_1", build_stop_session(1, 4102), 0},
                      ParameterCase{"stop_kind_2", build_stop_session(2, 12), 0},
                      ParameterCase{"stop_kind_4", build_stop_session(4, 3001), 0},
                      ParameterCase{"stop_kind_0", build_stop_session(0, 4102), 87},
                      ParameterCase{"stop_kind_3", build_stop_session(3, 4102), 87},
                      ParameterCase{"stop_station_zero", build_stop_session(1, 0), 87},
                      ParameterCase{"set_display", set_display(4102), 0},
                      ParameterCase{"set_display_station_zero", set_display(0), 87},
                      ParameterCase{"set_display_without_flag_4", without_flags(set_display(4102)), 87},
                      ParameterCase{"set_state_without_flag_4", without_flags(build_set_session_state(12, 1)), 87},
                      ParameterCase{"program_text", set_program(4102, std::string("/opt/kiosk\0", 11)), 0},
                      ParameterCase{"program_single_zero_byte", set_program(4102, std::string(1, '\0')), 0x310013},
                      ParameterCase{"program_without_terminator", set_program(4102, "/opt/kiosk"), 1784},
                      ParameterCase{"program_without_data", set_program(4102, ""), 1784},
                      ParameterCase{"program_station_zero", set_program(0, std::string("/opt/kiosk\0", 11)), 87},
                      ParameterCase{"ping_without_flag_1", patched_u16(build_ping(), 28, 0), 0}),
    [](const ::testing::TestParamInfo<ParameterCase>& info) { return info.param.name; });

TEST(ParameterChecks, DeviceRecordComesBackWhole) {
    const Bytes bytes = create_session(device_record_bytes(4102));
    const NetApiRequest request = decoded(bytes);
    const NetApiParsed<DeviceRecord> device = create_session_device(request);
    ASSERT_EQ(device.result, 0);
    // The unary plus hands EXPECT_EQ a value. The macro takes its arguments by reference, which a
    // field of a packed record does not allow.
    EXPECT_EQ(+device.value.station_id, 4102u);
    EXPECT_EQ(+device.value.device_type, DEVICE_TYPE_NETWORK);
}

TEST(ParameterChecks, ProgramTextStopsAtItsFirstZeroByte) {
    // The length 14 is given because a string made from the literal alone would end at the first
    // zero. It counts two texts of six characters with a zero after each.
    const Bytes bytes = set_program(4102, std::string("/opt/a\0/opt/b\0", 14));
    const NetApiParsed<std::string_view> text = session_program_text(decoded(bytes));
    ASSERT_EQ(text.result, 0);
    EXPECT_EQ(text.value, "/opt/a");
    // The view leaves the terminator out, but the byte just past its end must be that zero, so
    // data() can also be used as a C string.
    EXPECT_EQ(text.value.data()[text.value.size()], '\0');
}

// The reply buffer of a read command, and what the session list answers in it.
struct CapacityCase {
    std::string name;
    Bytes request;
    uint32_t buffer;
};

class CapacityTable : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(CapacityTable, ReplyBufferIsBounded) {
    // The buffer size does not simply follow the number a client sends, so a huge capacity cannot
    // demand a huge buffer.
    EXPECT_EQ(reply_capacity(decoded(GetParam().request)), GetParam().buffer);
}

// The list takes the announced capacity up to 84704, so 65536 stays and 84705 is cut by one. Info
// and program ignore the number and use the size of their record: a capacity of 1 still gives 136
// bytes, and 10 gives 648.
INSTANTIATE_TEST_SUITE_P(
    Request, CapacityTable,
    ::testing::Values(CapacityCase{"list_as_announced", build_get_session_records(0, 65536), 65536},
                      CapacityCase{"list_at_most_every_session", build_get_session_records(0, 0xFFFFFFFF), 84704},
                      CapacityCase{"list_just_above_every_session", build_get_session_records(0, 84705), 84704},
                      CapacityCase{"info_always_the_whole_record", build_get_session_info(12, 1), 136},
                      CapacityCase{"info_never_more_than_the_record", build_get_session_info(12, 0xFFFFFFFF), 136},
                      CapacityCase{"program_always_the_whole_record", build_get_session_program(12, 10), 648}),
    [](const ::testing::TestParamInfo<CapacityCase>& info) { return info.param.name; });

}  // namespace
