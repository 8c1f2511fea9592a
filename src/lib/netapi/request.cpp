/*
 * Turns the bytes of a framed message into a request and applies the checks that need no session
 * state. decode_request comes first: it picks the command part's size from the flags and copies
 * the fields out, keeping a view of the message. check_request_parameters then judges the header
 * against the command's table row, and the data functions go back to the kept view through
 * request_data_part. The message buffer must therefore outlive the request and whatever text is
 * taken from it.
 */
#include "netapi/request.h"

#include <algorithm>
#include <cstring>

#include "netapi/command_table.h"
#include "records/record_bytes.h"

namespace {

// The larger part wins when both flags are set, and with neither flag the part is 48 bytes.
uint32_t part_size_of(uint16_t flags) {
    if (flags & kNetApiFlagPart64) return kNetApiPart64;
    if (flags & kNetApiFlagPart56) return kNetApiPart56;
    return kNetApiPart48;
}

// Copies through memcpy because the offset need not be aligned in the buffer. A field that would
// run past the end reads as 0, so callers that must tell a missing field from a zero one check the
// length first.
uint32_t read_u32(std::span<const uint8_t> bytes, size_t offset) {
    uint32_t value = 0;
    if (offset + sizeof(value) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

uint16_t read_u16(std::span<const uint8_t> bytes, size_t offset) {
    uint16_t value = 0;
    if (offset + sizeof(value) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

bool announces_reply_capacity(const NetApiCommandFacts* facts) {
    return facts && facts->data == NetApiData::kReplyCapacity;
}

// Station id 0 is SysV's IPC_PRIVATE and means "no terminal": no session has it.
int32_t check_session_key(uint32_t kind, uint32_t key) {
    // Only the station kind refuses key 0; with another kind, a key of 0 passes this check.
    if (kind == SESSION_KEY_STATION && key == 0) return kNetApiInvalidParameter;
    return kNetApiSuccess;
}

}  // namespace

uint32_t NetApiRequest::Argument(uint32_t offset) const {
    // Offsets before the arguments or between two of them read as 0. Offset 44 gives index 0 and
    // offset 60 index 4; offset 64 gives index 5, which is past the array and reads as 0 too.
    if (offset < kNetApiFirstArgumentOffset || offset % 4 != 0) return 0;
    const size_t index = (offset - kNetApiFirstArgumentOffset) / 4;
    return index < kNetApiArgumentCount ? args[index] : 0;
}

std::optional<uint8_t> message_kind(std::span<const uint8_t> message) {
    if (message.size() < kNetApiHeaderSize) return std::nullopt;
    return message[kNetApiKindOffset];
}

std::optional<NetApiRequest> decode_request(std::span<const uint8_t> message) {
    // The length test comes first so that the two header reads see real bytes and not the 0 that
    // read_u32 gives past the end. The whole first word is compared, not just the kind byte.
    if (message.size() < kNetApiHeaderSize || read_u32(message, 0) != NETAPI_REQUEST ||
        read_u32(message, 4) != message.size()) {
        return std::nullopt;
    }
    NetApiRequest request;
    request.flags = read_u16(message, offsetof(_RPCMESSAGE, flags));
    request.part_size = part_size_of(request.flags);
    // From here on the whole command part is present, which the argument loop relies on.
    if (message.size() < request.part_size) return std::nullopt;
    request.command = read_u32(message, offsetof(_RPCMESSAGE, command));
    request.DataOffs = read_u16(message, offsetof(_RPCMESSAGE, DataOffs));
    request.data_size = read_u32(message, offsetof(_RPCMESSAGE, data_size));
    request.thread_id = read_u32(message, offsetof(_RPCMESSAGE, thread_id));
    request.sequence = read_u32(message, offsetof(_RPCMESSAGE, sequence));
    // A 48-byte part holds 1 argument, a 56-byte part 3 and a 64-byte part 5; the others keep
    // their initial 0.
    const size_t argument_count = (request.part_size - kNetApiFirstArgumentOffset) / 4;
    for (size_t i = 0; i < argument_count; ++i) {
        request.args[i] = read_u32(message, kNetApiFirstArgumentOffset + 4 * i);
    }
    request.message = message;
    return request;
}

std::optional<std::span<const uint8_t>> request_data_part(const NetApiRequest& request) {
    // 64-bit sums: none of the u32 fields may wrap a check into passing.
    const uint64_t size = request.message.size();
    // With the data-to-end flag the header's data_size is not a length of sent data, since read
    // commands put their reply capacity there, so the length is taken from DataOffs to the end.
    // The min keeps an offset beyond the message from wrapping the subtraction and yields 0
    // instead.
    const uint64_t data_size =
        (request.flags & kNetApiFlagDataToEnd) ? size - std::min<uint64_t>(size, request.DataOffs) : request.data_size;
    if (size != data_size + request.part_size) return std::nullopt;
    if (data_size == 0) return std::nullopt;
    // Together with the sum above, this forces DataOffs to equal part_size. A 74-byte message with
    // a 64-byte part passes only with DataOffs 64 and 10 bytes of data, so the subspan below stays
    // in range.
    if (size != request.DataOffs + data_size) return std::nullopt;
    return request.message.subspan(request.DataOffs, data_size);
}

bool needs_full_command_part(uint32_t command) {
    const NetApiCommandFacts* facts = netapi_command_facts(command);
    return facts && facts->part == NetApiCommandPart::kFull;
}

int32_t check_request_parameters(const NetApiRequest& request) {
    const NetApiCommandFacts* facts = netapi_command_facts(request.command);
    // A command without a table row is not refused here; success only means that no rule was
    // broken.
    if (!facts) return kNetApiSuccess;
    // This precedes the argument checks because arguments missing from a shorter part read as 0
    // and would be judged as if they had been sent.
    if (facts->part == NetApiCommandPart::kFull && !(request.flags & kNetApiFlagPart64)) {
        return kNetApiInvalidParameter;
    }
    if (announces_reply_capacity(facts) && request.data_size == 0) return kNetApiInvalidBuffer;
    switch (facts->check) {
    case NetApiArgumentCheck::kRegistrationKey:
        return request.Argument(kNetApiArgFirst) == kNetApiSessionEventsKey ? kNetApiSuccess : kNetApiInvalidParameter;
    case NetApiArgumentCheck::kSessionKey:
        return check_session_key(request.Argument(kNetApiArgKeyKind), request.Argument(kNetApiArgKey));
    case NetApiArgumentCheck::kKnownSessionKey: {
        const uint32_t kind = request.Argument(kNetApiArgKeyKind);
        if (kind != SESSION_KEY_STATION && kind != SESSION_KEY_DISPLAY && kind != SESSION_KEY_PROCESS) {
            return kNetApiInvalidParameter;
        }
        // The kind is known by now, but a station key of 0 still has to be refused.
        return check_session_key(kind, request.Argument(kNetApiArgKey));
    }
    case NetApiArgumentCheck::kStation: return check_session_key(SESSION_KEY_STATION, request.Argument(kNetApiArgKey));
    case NetApiArgumentCheck::kNoCheck: break;
    }
    return kNetApiSuccess;
}

NetApiParsed<DeviceRecord> create_session_device(const NetApiRequest& request) {
    const std::optional<std::span<const uint8_t>> data = request_data_part(request);
    if (!data) return {kNetApiInvalidBuffer, {}};
    std::optional<DeviceRecord> device = parse_device_record(*data);
    if (!device) return {kNetApiInvalidBuffer, {}};
    // The record is complete here, so a zero station id counts as a bad parameter and not as a bad
    // buffer.
    if (device->station_id == 0) return {kNetApiInvalidParameter, {}};
    return {kNetApiSuccess, *device};
}

NetApiParsed<std::string_view> session_program_text(const NetApiRequest& request) {
    const std::optional<std::span<const uint8_t>> data = request_data_part(request);
    if (!data) return {kNetApiInvalidBuffer, {}};
    // The first zero byte ends the text and later bytes are ignored: "ab", a zero and "cd" give a
    // length of 2. A lone zero byte is an empty program, while no data part at all is an invalid
    // buffer.
    const auto terminator = std::find(data->begin(), data->end(), uint8_t{0});
    if (terminator == data->end()) return {kNetApiInvalidBuffer, {}};
    const size_t length = static_cast<size_t>(terminator - data->begin());
    if (length == 0) return {kNetApiEmptyProgram, {}};
    return {kNetApiSuccess, std::string_view(reinterpret_cast<const char*>(data->data()), length)};
}

uint32_t reply_capacity(const NetApiRequest& request) {
    const NetApiCommandFacts* facts = netapi_command_facts(request.command);
    // A fixed record size overrides the announced capacity even when that is smaller.
    if (facts && facts->reply_record_size != 0) return facts->reply_record_size;
    return std::min(request.data_size, kNetApiLargestSessionList);
}
