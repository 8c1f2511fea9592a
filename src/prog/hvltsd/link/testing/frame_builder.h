// Builds framed messages as a device would send them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "link/framing/slot_roles.h"

inline std::vector<uint8_t> Frame(uint16_t slot, const std::vector<uint8_t>& body, uint16_t flags = 9) {
    std::vector<uint8_t> message(kSlotHeaderSize + body.size());
    EncodeSlotHeader({static_cast<uint32_t>(body.size()), flags, slot, 0}, std::span(message).first<kSlotHeaderSize>());
    std::copy(body.begin(), body.end(), message.begin() + kSlotHeaderSize);
    return message;
}

// A header alone, claiming `length` body bytes.
inline std::vector<uint8_t> HeaderOnly(uint16_t slot, uint32_t length) {
    std::vector<uint8_t> header(kSlotHeaderSize);
    EncodeSlotHeader({length, 9, slot, 0}, std::span(header).first<kSlotHeaderSize>());
    return header;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A control body: the command word and `extra` filler bytes.
inline std::vector<uint8_t> ControlBody(uint32_t command, size_t extra = 0) {
    std::vector<uint8_t> body(4 + extra, 0xC3);
    for (int i = 0; i < 4; ++i) body[i] = static_cast<uint8_t>(command >> (8 * i));
    return body;
}
