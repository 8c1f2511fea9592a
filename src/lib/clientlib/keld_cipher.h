// The device cipher: RC5 with 32-bit words and 20 rounds under a 64-byte key
// built from the device's information reply, applied to 8-byte units one by
// one (no chaining); bytes that do not fill a unit stay plain.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "clientlib/keld_device_key_mask.h"
#include "clientlib/keld_records.h"

using KeldDeviceKey = std::array<std::uint8_t, kKeldDeviceKeySize>;

// Bytes 12-31, 44-51 and 108-143 of the information reply, in that order,
// each combined with the next byte of the mask sequence.
KeldDeviceKey keld_device_key(std::span<const std::uint8_t, kKeldInfoReplySize> info, const KeldMaskSeeds& seeds);

class KeldDeviceCipher {
public:
    explicit KeldDeviceCipher(const KeldDeviceKey& key);
    ~KeldDeviceCipher();
    KeldDeviceCipher(const KeldDeviceCipher&) = delete;
    KeldDeviceCipher& operator=(const KeldDeviceCipher&) = delete;

    // Every whole unit of `bytes`, in place.
    void encipher(std::span<std::uint8_t> bytes) const;
    void decipher(std::span<std::uint8_t> bytes) const;

    // The data of a block datagram (from 40 to its end).
    void encipher_data(std::span<std::uint8_t> datagram) const;
    void decipher_data(std::span<std::uint8_t> datagram) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
