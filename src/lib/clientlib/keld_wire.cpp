/*
 * Encodes the 21-byte information probe and decodes the identity from its answer, working on the
 * packed reply structure instead of a cursor. Both sides are tied by the sequence, which the
 * caller has to keep from the request to the decoding.
 */
#include "clientlib/keld_wire.h"

#include "clientlib/keld_requests.h"

#include <endian.h>

#include <algorithm>
#include <cstring>

namespace {

// The size bounds the scan because a full field has no terminator.
std::string text_until(const char* field, std::size_t size, bool stop_at_ff) {
    std::size_t length = 0;
    while (length < size && field[length] != '\0' &&
           !(stop_at_ff && static_cast<unsigned char>(field[length]) == 0xFF)) {
        ++length;
    }
    return std::string(field, length);
}

}  // namespace

KeldInfoRequest keld_encode_info_request(std::uint16_t sequence) {
    const KeldDatagram probe = keld_build_probe(sequence);
    KeldInfoRequest bytes{};
    std::copy(probe.begin(), probe.end(), bytes.begin());
    return bytes;
}

std::optional<KeldInfoAnswer> keld_decode_info_reply(std::span<const std::uint8_t> datagram, std::uint16_t sequence) {
    KeldInfoReply reply{};
    // Copying into a zeroed structure lets short datagrams through the same path: an empty one has
    // type 0 and is refused below.
    std::memcpy(&reply, datagram.data(), std::min(datagram.size(), sizeof reply));
    if (le16toh(reply.type) != kKeldInfoReplyType || le16toh(reply.sequence) != sequence) return std::nullopt;

    KeldInfoAnswer answer;
    // Without both markers the answer is still returned, with no identity, so a device that
    // replied differs from one that did not.
    if (le32toh(reply.marker1) == kKeldIdentityMarker && le32toh(reply.marker2) == kKeldIdentityMarker) {
        KeldDeviceIdentity identity;
        identity.firmware_text = text_until(reply.firmware_text, sizeof reply.firmware_text, false);
        identity.host_name = text_until(reply.host_name, sizeof reply.host_name, true);
        while (!identity.host_name.empty() && identity.host_name.back() == ' ') identity.host_name.pop_back();
        answer.identity = std::move(identity);
    }
    return answer;
}
