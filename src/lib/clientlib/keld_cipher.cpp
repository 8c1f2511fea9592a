/*
 * Builds the 64-byte device key from an information reply and applies RC5 in place, unit by unit.
 * The key is made first; the constructor then expands it once for each direction, and the four
 * cipher calls share those schedules through each_unit.
 */
#include "clientlib/keld_cipher.h"

#include <cryptopp/rc5.h>

#include <memory>

namespace {

constexpr unsigned kRounds = 20;

struct Range {
    std::size_t from;
    std::size_t to;  // one past
};
constexpr Range kKeySources[] = {{12, 32}, {44, 52}, {108, 144}};
static_assert((32 - 12) + (52 - 44) + (144 - 108) == kKeldDeviceKeySize);

template <typename Cipher>
void each_unit(const Cipher& cipher, std::span<std::uint8_t> bytes) {
    // With 20 bytes, units start at 0 and 8; at 16 a unit would end at 24, so the last 4 bytes
    // stay untouched.
    for (std::size_t at = 0; at + kKeldCipherUnit <= bytes.size(); at += kKeldCipherUnit)
        cipher.ProcessBlock(bytes.data() + at);
}

std::span<std::uint8_t> data_of(std::span<std::uint8_t> datagram) {
    // Up to 40 bytes there is no data, and the empty span makes the cipher calls do nothing.
    return datagram.size() > kKeldHeaderSize ? datagram.subspan(kKeldHeaderSize) : std::span<std::uint8_t>{};
}

}  // namespace

KeldDeviceKey keld_device_key(std::span<const std::uint8_t, kKeldInfoReplySize> info, const KeldMaskSeeds& seeds) {
    KeldDeviceKey key{};
    KeldKeyMask mask(seeds);
    std::size_t out = 0;
    // The mask runs on across the ranges: info[44] fills key[20] with the 21st mask byte, so the
    // order of ranges matters.
    for (const Range& range : kKeySources)
        for (std::size_t at = range.from; at < range.to; ++at) key[out++] = info[at] ^ mask.next();
    return key;
}

struct KeldDeviceCipher::Impl {
    explicit Impl(const KeldDeviceKey& key)
        : encryption(key.data(), key.size(), kRounds), decryption(key.data(), key.size(), kRounds) {}
    CryptoPP::RC5::Encryption encryption;
    CryptoPP::RC5::Decryption decryption;
};

KeldDeviceCipher::KeldDeviceCipher(const KeldDeviceKey& key) : impl_(std::make_unique<Impl>(key)) {}

KeldDeviceCipher::~KeldDeviceCipher() = default;

void KeldDeviceCipher::encipher(std::span<std::uint8_t> bytes) const { each_unit(impl_->encryption, bytes); }
void KeldDeviceCipher::decipher(std::span<std::uint8_t> bytes) const { each_unit(impl_->decryption, bytes); }
void KeldDeviceCipher::encipher_data(std::span<std::uint8_t> datagram) const { encipher(data_of(datagram)); }
void KeldDeviceCipher::decipher_data(std::span<std::uint8_t> datagram) const { decipher(data_of(datagram)); }
