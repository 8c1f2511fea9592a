/*
 * Assembles client requests as byte vectors ready for stamping and sending. The public builders
 * only choose a command code and argument positions; three helpers pick the form (full with data,
 * full without data, or short) and all end in request_bytes, which fills the header. Thread id and
 * sequence stay 0 until stamp_request writes them into the finished bytes. Offsets given as plain
 * numbers, such as 48 or 60, count from the start of the request.
 */
#include "netapi/request_builder.h"

#include <cstring>

#include "netapi/message.h"
#include "records/record_bytes.h"

namespace {

// One u32 to place at a byte offset from the start of the request, not an index into the argument
// array.
struct Argument {
    uint32_t offset;
    uint32_t value;
};

// The command part of `part_size` bytes, with the data (if any) after it.
NetApiBytes request_bytes(uint32_t command, uint16_t flags, uint32_t part_size,
                          std::initializer_list<Argument> arguments, uint32_t data_size_field,
                          std::span<const uint8_t> data) {
    // Value-initialized, so fields and arguments that no builder sets go out as 0.
    _RPCMESSAGE part{};
    part.Cmd.kind = NETAPI_REQUEST;
    // The size comes from the bytes really appended, not from data_size_field, because a read
    // command announces a capacity there without sending data.
    part.Cmd.size = part_size + static_cast<uint32_t>(data.size());
    part.command = command;
    part.flags = flags;
    part.DataOffs = data.empty() ? 0 : static_cast<uint16_t>(part_size);
    part.data_size = data_size_field;
    const auto header = record_bytes(part);
    // Only the first part_size bytes of the record are kept, so a short request drops the
    // arguments beyond byte 48.
    NetApiBytes request(header.begin(), header.begin() + part_size);
    // Arguments go in as bytes: the packed record's array is never addressed.
    for (const Argument& argument : arguments) {
        // Nothing checks the offset: offset plus 4 must not exceed part_size. The short form just
        // fits its single argument, at 44 to 48.
        std::memcpy(request.data() + argument.offset, &argument.value, sizeof(argument.value));
    }
    request.insert(request.end(), data.begin(), data.end());
    return request;
}

// The 64-byte command part with flag 0x4, and the data right after it.
std::optional<NetApiBytes> full_request(uint32_t command, std::initializer_list<Argument> arguments,
                                        std::span<const uint8_t> data = {}) {
    // Subtracting on the constant side avoids a sum that could wrap for a huge span. Data of
    // exactly the limit minus 64 bytes is still accepted. With 10 bytes, the request gets Cmd.size
    // 74, DataOffs 64 and data size 10.
    if (data.size() > kNetApiServerMessageLimit - kNetApiPart64) return std::nullopt;
    return request_bytes(command, kNetApiFlagPart64, kNetApiPart64, arguments, static_cast<uint32_t>(data.size()),
                         data);
}

// The length is fixed at 64 bytes, so this form cannot exceed the limit and needs no optional.
NetApiBytes full_request_without_data(uint32_t command, std::initializer_list<Argument> arguments) {
    return request_bytes(command, kNetApiFlagPart64, kNetApiPart64, arguments, 0, {});
}

// The 48-byte command part with flag 0x1: `data_size_field` is the
// announced reply capacity of the read commands.
NetApiBytes short_request(uint32_t command, uint32_t first_argument, uint32_t data_size_field) {
    // The data-to-end flag tells the receiver not to take the data-size field for the length of
    // sent data. As no data follows, DataOffs is 0 and Cmd.size stays 48 whatever the capacity.
    return request_bytes(command, kNetApiFlagDataToEnd, kNetApiPart48, {{kNetApiArgFirst, first_argument}},
                         data_size_field, {});
}

}  // namespace

std::optional<NetApiBytes> build_create_session(uint32_t a48, uint32_t a52, uint32_t a56, uint32_t a60,
                                                std::span<const uint8_t> data) {
    // The parameters are named after the byte offsets they land on; the argument before them is
    // sent as 0.
    return full_request(NETAPI_CREATE_SESSION, {{kNetApiArgFirst, 0}, {48, a48}, {52, a52}, {56, a56}, {60, a60}},
                        data);
}

std::optional<NetApiBytes> build_set_session_program(uint32_t station_id, std::span<const uint8_t> text) {
    // The text must already include its terminating zero byte: none is added here, and
    // session_program_text refuses a data part without one.
    return full_request(NETAPI_SET_SESSION_PROGRAM, {{kNetApiArgKey, station_id}}, text);
}

NetApiBytes build_start_session(uint32_t kind, uint32_t key) {
    return full_request_without_data(NETAPI_START_SESSION, {{kNetApiArgKeyKind, kind}, {kNetApiArgKey, key}});
}

NetApiBytes build_stop_session(uint32_t kind, uint32_t key) {
    // Unlike the start request, this one also carries a fixed 1 in the value argument.
    return full_request_without_data(NETAPI_STOP_SESSION,
                                     {{kNetApiArgKeyKind, kind}, {kNetApiArgKey, key}, {kNetApiArgValue, 1}});
}

std::optional<NetApiBytes> build_set_display_number(int32_t station_id, int32_t display_number, pid_t link_pid) {
    // Once negative values are refused, the casts to u32 below keep every number unchanged. A
    // link_pid of 0 is allowed and goes out as 0.
    if (station_id <= 0 || display_number <= 0 || link_pid < 0) return std::nullopt;
    return full_request_without_data(NETAPI_SET_DISPLAY, {{kNetApiArgLinkPid, static_cast<uint32_t>(link_pid)},
                                                          {kNetApiArgKey, static_cast<uint32_t>(station_id)},
                                                          {kNetApiArgValue, static_cast<uint32_t>(display_number)}});
}

NetApiBytes build_set_session_state(uint32_t display_number, uint32_t state) {
    return full_request_without_data(NETAPI_SET_SESSION_STATE,
                                     {{kNetApiArgKey, display_number}, {kNetApiArgValue, state}});
}

NetApiBytes build_ping() { return short_request(NETAPI_PING, 0, 0); }

NetApiBytes build_get_session_records(uint32_t list_flags, uint32_t capacity) {
    // The capacity is passed on unchecked, here and in the other read builders. The receiving side
    // refuses a read command that announces 0 and caps large values in reply_capacity.
    return short_request(NETAPI_GET_SESSION_RECORDS, list_flags, capacity);
}

NetApiBytes build_get_session_info(uint32_t display_number, uint32_t capacity) {
    return short_request(NETAPI_GET_SESSION_INFO, display_number, capacity);
}

NetApiBytes build_get_session_program(uint32_t display_number, uint32_t capacity) {
    return short_request(NETAPI_GET_SESSION_PROGRAM, display_number, capacity);
}

NetApiBytes build_deprecated(uint32_t display_number, uint32_t capacity) {
    return short_request(NETAPI_DEPRECATED, display_number, capacity);
}

NetApiBytes build_command_8194(uint32_t a, uint32_t b) {
    return full_request_without_data(NETAPI_COMMAND_8194, {{48, a}, {52, b}});
}

NetApiBytes build_command_8194_ex(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // Same command code as build_command_8194, which leaves the arguments at 56 and 60 at 0.
    return full_request_without_data(NETAPI_COMMAND_8194, {{48, a}, {52, b}, {56, c}, {60, d}});
}

std::optional<NetApiBytes> build_command_8199(uint32_t a, uint32_t b, std::span<const uint8_t> data) {
    // The second value goes to offset 56; the argument at 52 is skipped and stays 0.
    return full_request(NETAPI_COMMAND_8199, {{48, a}, {56, b}}, data);
}

NetApiBytes build_command_8202(uint32_t a, uint32_t b, uint32_t c, uint32_t capacity) {
    // The capacity travels in the first argument here, not in the data-size field as with the read
    // commands, so the data-size field is 0.
    return full_request_without_data(NETAPI_COMMAND_8202, {{kNetApiArgFirst, capacity}, {48, a}, {52, b}, {56, c}});
}

NetApiBytes build_command_8204(uint32_t a, uint32_t b) {
    return full_request_without_data(NETAPI_COMMAND_8204, {{48, a}, {52, b}});
}

NetApiBytes build_command_8208(uint32_t a, uint32_t b) {
    return full_request_without_data(NETAPI_COMMAND_8208, {{48, a}, {52, b}});
}

std::optional<NetApiBytes> build_command_8209(std::span<const uint8_t> data) {
    return full_request(NETAPI_COMMAND_8209, {}, data);
}

std::optional<NetApiBytes> build_command_8210(std::span<const uint8_t> data) {
    return full_request(NETAPI_COMMAND_8210, {}, data);
}

bool stamp_request(std::span<uint8_t> request, uint32_t thread_id, uint32_t sequence) {
    // The arguments' offset is the minimum because the stamped fields belong to the header before
    // them. A request that passes can be stamped again: each call overwrites the same three fields
    // and leaves the rest alone.
    if (request.size() < kNetApiFirstArgumentOffset) return false;
    const uint32_t kind = NETAPI_REQUEST;
    std::memcpy(request.data() + offsetof(_RPCMESSAGE, Cmd), &kind, sizeof(kind));
    std::memcpy(request.data() + offsetof(_RPCMESSAGE, thread_id), &thread_id, sizeof(thread_id));
    std::memcpy(request.data() + offsetof(_RPCMESSAGE, sequence), &sequence, sizeof(sequence));
    return true;
}
