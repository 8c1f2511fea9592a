// The device side of the discovery and configuration protocol: one request
// in, the datagrams the simulated device sends back out. No sockets here, so
// the answers are tested byte for byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "clientlib/keld_device_key_mask.h"
#include "clientlib/keld_requests.h"
#include "sim_device.h"

namespace devsim {

struct SimReply {
    KeldDatagram bytes;
    std::chrono::milliseconds delay{0};
    bool from_other_port = false;
    std::optional<std::size_t> from_device{};
};

// The information reply of one head, answering `sequence`; the setup
// password is enciphered when the device's flags say so and `seeds` is set.
KeldDatagram sim_info_reply(const SimDevice& device, std::uint32_t head, std::uint16_t sequence,
                            const std::optional<KeldMaskSeeds>& seeds);

// Answers one request of the device protocol and applies what a set request
// changes to `device`. A datagram that is no request of the protocol gets no
// answer. Without `seeds` an enciphering device refuses every block request
// (it never uses other seeds).
std::vector<SimReply> sim_answer(SimDevice& device, std::span<const std::uint8_t> request,
                                 const std::optional<KeldMaskSeeds>& seeds);

}  // namespace devsim
