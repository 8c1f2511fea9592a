// A received request and what the protocol itself decides about it: which
// part of it is data, and the refusals (87, 1784, 0x310013) that come
// before any session is looked at.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "netapi/message.h"
#include "records/device_record.h"

// The header fields of a request, read without going past its end.
// Arguments the command part does not hold read as 0.
struct NetApiRequest {
    uint32_t command = 0;
    uint16_t flags = 0;
    uint16_t DataOffs = 0;
    uint32_t data_size = 0;  // read commands: the announced reply capacity
    uint32_t thread_id = 0;
    uint32_t sequence = 0;
    uint32_t part_size = kNetApiPart48;  // 48, 56 or 64, from the flags
    uint32_t args[kNetApiArgumentCount] = {};
    std::span<const uint8_t> message;  // the whole request; not owned

    // The u32 argument at byte `offset` (44 to 60) of the request.
    uint32_t Argument(uint32_t offset) const;
};

template <class T>
struct NetApiParsed {
    int32_t result = kNetApiSuccess;  // anything but kNetApiSuccess is the reply's result
    T value{};
};

// The kind byte of a whole message (kNetApiKindRequest, ...).
std::optional<uint8_t> message_kind(std::span<const uint8_t> message);

// A whole message as a request. Nothing for another kind (which the server
// ignores), a length that differs from `Cmd.size`, or a request shorter
// than its own command part (which is ignored too: it cannot be read).
std::optional<NetApiRequest> decode_request(std::span<const uint8_t> message);

// The data part by the protocol's rules: nothing when it is absent (data
// size 0) or does not add up with `Cmd.size` and `DataOffs`.
std::optional<std::span<const uint8_t>> request_data_part(const NetApiRequest& request);

// Commands that must carry flag 0x4 and the 64-byte command part.
bool needs_full_command_part(uint32_t command);

// The refusals a served request gets from its header alone, 0 when it may
// be served: 87 for a missing 64-byte part, a registration key other than
// 4209, a stop with an unknown key kind or a station id of 0 where the
// request names a station; 1784 for a read command that announces a reply
// capacity of 0. Data parts are judged by the functions below.
int32_t check_request_parameters(const NetApiRequest& request);

// NETAPI_CREATE_SESSION's device: 1784 unless the data part is one whole
// DeviceRecord; 87 for a record with station id 0.
NetApiParsed<DeviceRecord> create_session_device(const NetApiRequest& request);

// NETAPI_SET_SESSION_PROGRAM's text: 1784 unless a zero byte ends it inside
// the data part; 0x310013 when it is empty. The view points into the
// request, and its terminating zero byte follows it there.
NetApiParsed<std::string_view> session_program_text(const NetApiRequest& request);

// The reply buffer of a read command that passed check_request_parameters:
// the announced capacity, but no more than the command can ever answer
// (the list of every possible session), and for the per-display records
// always the whole record, which the server sends whatever was announced.
uint32_t reply_capacity(const NetApiRequest& request);
