/*
 * Lays out outgoing replies and notifications, and checks incoming replies before exposing their
 * fields. A reply is built as a header alone, whose sizes already count the data the caller sends
 * next, while a notification comes back as one buffer with header and data. That buffer can serve
 * several receivers in turn, because only its registration id is overwritten for each.
 */
#include "netapi/reply.h"

#include <cstring>

#include "records/record_bytes.h"

NetApiReply make_reply(const NetApiRequest& request, int32_t result, uint32_t value, uint32_t data_size) {
    NetApiReply reply{};
    reply.Cmd.kind = NETAPI_REPLY;
    // The size counts bytes not held here: with 100 bytes to follow, Cmd.size is 152 and DataOffs
    // 52; with none they are 52 and 0.
    reply.Cmd.size = kNetApiReplySize + data_size;
    reply.command = request.command;
    reply.DataOffs = data_size > 0 ? kNetApiReplySize : 0;
    reply.data_size = data_size;
    reply.thread_id = request.thread_id;
    reply.sequence = request.sequence;
    reply.result = result;
    reply.value = value;
    return reply;
}

std::optional<std::vector<uint8_t>> build_notification(const NetApiNotifyInfo& info, std::span<const uint8_t> data) {
    if (data.size() > UINT16_MAX) return std::nullopt;
    NetApiNotification header{};
    header.Cmd.kind = NETAPI_NOTIFY;
    header.Cmd.size = kNetApiNotifySize + static_cast<uint32_t>(data.size());
    header.key = kNetApiSessionEventsKey;
    header.event = info.event;
    header.station_id = info.station_id;
    header.event_value = info.event_value;
    header.payload_type = info.payload_type;
    // Without data, offset and size both stay 0, so the offset never points at the end of the
    // message.
    if (!data.empty()) {
        header.data_offset = kNetApiNotifySize;
        header.data_size = static_cast<uint16_t>(data.size());
    }
    const auto header_bytes = record_bytes(header);
    std::vector<uint8_t> message(header_bytes.begin(), header_bytes.end());
    message.insert(message.end(), data.begin(), data.end());
    return message;
}

bool set_notification_receiver(std::span<uint8_t> notification, uint32_t registration_id) {
    if (notification.size() < kNetApiNotifySize) return false;
    std::memcpy(notification.data() + offsetof(NetApiNotification, registration_id), &registration_id,
                sizeof(registration_id));
    return true;
}

std::optional<NetApiReplyView> decode_reply(std::span<const uint8_t> message) {
    const std::optional<NetApiReply> header = message.size() >= kNetApiReplySize
                                                  ? record_from_bytes<NetApiReply>(message.first(kNetApiReplySize))
                                                  : std::nullopt;
    if (!header || header->Cmd.kind != NETAPI_REPLY || header->Cmd.size != message.size()) {
        return std::nullopt;
    }
    NetApiReplyView reply;
    reply.command = header->command;
    reply.thread_id = header->thread_id;
    reply.sequence = header->sequence;
    reply.result = header->result;
    reply.value = header->value;
    reply.data_size = header->data_size;
    if (reply.data_size > 0) {
        const uint64_t offset = header->DataOffs;
        // The 64-bit sum cannot wrap. In a 60-byte message, offset 52 with size 8 ends at 60 and
        // passes, while size 9 is refused, as is an offset inside the header.
        if (offset < kNetApiReplySize || offset + reply.data_size > message.size()) return std::nullopt;
        reply.data = message.subspan(offset, reply.data_size);
    }
    return reply;
}
