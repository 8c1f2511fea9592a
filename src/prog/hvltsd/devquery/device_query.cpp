/*
 * Sends one information request over UDP and takes the device's texts from the reply. The low 16
 * bits of the clock number the request, and the decoder gets the same number to match the reply
 * against.
 */
#include "devquery/device_query.h"

#include <ctime>
#include <vector>

bool query_device_identity(const DeviceQueryTarget& target, std::string& version_text, std::string& device_name) {
    const auto sequence = static_cast<std::uint16_t>(time(nullptr) & 0xFFFF);
    const KeldInfoRequest request = keld_encode_info_request(sequence);
    std::vector<std::uint8_t> reply(kKeldReplyBufferSize);
    std::size_t length = 0;
    UdpIO channel(target.address, target.port, target.timeout);
    if (!channel.Exchange(request.data(), request.size(), reply.data(), reply.size(), &length)) return false;
    // Cut to the buffer, it is not the datagram the device sent (logged by UdpIO).
    if (channel.DatagramLength() != length) return false;

    auto answer = keld_decode_info_reply(std::span(reply.data(), length), sequence);
    if (!answer) return false;
    // Reached only after the last failure return, so a failed query keeps the old name.
    device_name.clear();
    if (answer->identity) {
        version_text += ", " + answer->identity->firmware_text;
        device_name = answer->identity->host_name;
    }
    return true;
}
