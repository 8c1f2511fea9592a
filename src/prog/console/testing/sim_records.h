// Device records of simulated devices' information replies, as the
// Locator would make them.
#pragma once

#include "clientlib/qt/device_record.h"
#include "sim_device.h"
#include "sim_responder.h"

#include <span>
#include <stdexcept>

inline std::span<const std::uint8_t, kKeldInfoReplySize> InfoOf(const KeldDatagram& reply) {
    if (reply.size() < kKeldInfoReplySize) throw std::runtime_error("short information reply");
    return std::span<const std::uint8_t, kKeldInfoReplySize>(reply.data(), kKeldInfoReplySize);
}

// A record of its own (one reference, the caller's), outside any Locator.
inline KeldDev* SimRecord(const devsim::SimDevice& device, std::uint32_t head) {
    return new KeldDev(InfoOf(devsim::sim_info_reply(device, head, 1, std::nullopt)), nullptr);
}
