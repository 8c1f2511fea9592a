// Replies and notifications: the server builds them, the client reads the
// replies back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "netapi/message.h"
#include "netapi/request.h"

// The 52-byte reply header to `request`, for `data_size` bytes of data
// that the server writes right after it.
NetApiReply make_reply(const NetApiRequest& request, int32_t result, uint32_t value, uint32_t data_size);

// What a session event tells beside its record.
struct NetApiNotifyInfo {
    uint32_t event = 0;
    uint32_t station_id = 0;
    uint32_t event_value = 0;
    uint32_t payload_type = 0;  // kSessionRecordTag when a record follows
};

// A whole notification for key 4209 with `data` after the 56-byte header;
// nothing when the data does not fit the u16 size field. The receiving
// registration's id is written per receiver (set_notification_receiver).
std::optional<std::vector<uint8_t>> build_notification(const NetApiNotifyInfo& info, std::span<const uint8_t> data);
bool set_notification_receiver(std::span<uint8_t> notification, uint32_t registration_id);

// A reply as the client reads it. The data lies inside the message.
struct NetApiReplyView {
    uint32_t command = 0;
    uint32_t thread_id = 0;
    uint32_t sequence = 0;
    int32_t result = 0;
    uint32_t value = 0;
    uint32_t data_size = 0;
    std::span<const uint8_t> data;
};

// A whole message as a reply: nothing for another kind, a length that
// differs from `Cmd.size`, or data that does not lie inside the message.
std::optional<NetApiReplyView> decode_reply(std::span<const uint8_t> message);
