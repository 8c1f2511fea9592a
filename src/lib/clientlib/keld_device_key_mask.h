// The mask sequence of the device key: four seed bytes, cycled, each altered
// after use. Shared by the client library and the device simulator, which
// must agree byte for byte. The seeds are an installation setting (the
// device-key mask seeds of the stored-field key file).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

using KeldMaskSeeds = std::array<std::uint8_t, 4>;

class KeldKeyMask {
public:
    explicit KeldKeyMask(const KeldMaskSeeds& seeds) : bytes_(seeds) {}

    std::uint8_t next() {
        std::uint8_t& slot = bytes_[count_ % bytes_.size()];
        const std::uint8_t mask = slot;
        slot = static_cast<std::uint8_t>(std::rotl(slot, 3) + 0x3D + count_);
        ++count_;
        return mask;
    }

private:
    KeldMaskSeeds bytes_;
    std::size_t count_ = 0;
};
