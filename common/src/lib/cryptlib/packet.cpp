/*
 * Adds and removes the protection of packet bodies, with one layout for cipher index 0 and another
 * for indexes 1 to 3. A sender asks PacketOverhead for the extra bytes, sizes its buffer and hands
 * the same number to ProtectPacket, which works the filler length back out of it. UnprotectPacket
 * reads the filler length from the body and closes the gap in place. Both entry points check the
 * sizes and the enabled flag before the static helpers run, and the helpers rely on that.
 */
#include "cryptlib/packet.h"

#include "cryptlib/chaining.h"
#include "cryptlib/cipher_index.h"
#include "cryptlib/link_keys.h"
#include "cryptlib/random.h"

#include <crypto++/misc.h>

#include <cstring>

namespace cryptlib {
namespace {

constexpr std::size_t kBlock = kRc5BlockSize;
constexpr std::size_t kMinChainedLength = 16;

// Filler that rounds count byte, filler and payload up to whole blocks, never less than 1. A
// payload of 5 gets 2 (1 + 2 + 5 = 8); a payload of 7 would fit with none and gets 8, for a total
// of 16.
std::size_t Index0Filler(std::size_t len) {
    const std::size_t f = 7 - (len % kBlock);
    return f == 0 ? kBlock : f;
}

// Filler for the enciphered part, which leaves out the first byte and the check bytes. A payload
// of 20 gets 4 and makes 24; one of 3 gets 13 to reach the minimum of 16.
std::size_t ChainedFiller(std::size_t len) {
    if (len > 15) return kBlock - (len % kBlock);  // 8 for whole blocks
    return kMinChainedLength - len;
}

bool SessionKey(CryptDataContext& context, LinkKey& k) {
    return GetSessionKey(context, 0, std::span<uint8_t, kSessionKeySize>(k.data(), k.size())) == 1;
}

// Mixes both authenticator digests into the key, so it is only meaningful once both have been
// recorded in the context.
LinkKey ContextPacketKey(const CryptDataContext& context, const LinkKey& k) {
    return PacketKey(View(k), LinkKeyView(context.server_authenticator_digest),
                     LinkKeyView(context.client_check_digest));
}

CryptStatus ProtectIndex0(CryptDataContext& context, std::span<uint8_t> out, std::span<const uint8_t> payload,
                          uint32_t overhead) {
    const std::size_t total = overhead + payload.size();
    // The range test comes before any use of overhead - 1, which would wrap for 0. The upper bound
    // of 9 keeps the filler count within one block.
    if (overhead < 2 || overhead > kBlock + 1 || total % kBlock != 0) return kCryptFailure;
    LinkKey k;
    if (!SessionKey(context, k)) return kCryptFailure;
    // The payload moves first: it may lie in out itself.
    if (!payload.empty()) std::memmove(out.data() + overhead, payload.data(), payload.size());
    out[0] = uint8_t(overhead - 1);
    RandomBytes(out.subspan(1, overhead - 1));
    const auto cipher = NewRc5Encryption(View(Index0Key(View(k))), 0);
    // Each block is enciphered on its own, with no XOR between blocks, so UnprotectIndex0 is not
    // the inverse of this form beyond the first block.
    for (std::size_t at = 0; at < total; at += kBlock) cipher->ProcessBlock(out.data() + at);
    return kCryptSuccess;
}

// Device-to-server form: every block after the first is XORed with the
// first cipher block before it was enciphered.
CryptStatus UnprotectIndex0(CryptDataContext& context, std::span<uint8_t> body, int32_t& length) {
    const std::size_t total = std::size_t(length);
    // An empty body is refused here because the first block is read unconditionally below.
    if (total == 0 || total % kBlock != 0) return kCryptFailure;
    LinkKey k;
    if (!SessionKey(context, k)) return kCryptFailure;
    const auto cipher = NewRc5Decryption(View(Index0Key(View(k))), 0);
    uint8_t first[kBlock];
    // Deciphering happens in place, so the first cipher block has to be copied before it is
    // overwritten.
    std::memcpy(first, body.data(), kBlock);
    cipher->ProcessBlock(body.data());
    for (std::size_t at = kBlock; at < total; at += kBlock) {
        cipher->ProcessBlock(body.data() + at);
        for (std::size_t i = 0; i < kBlock; ++i) body[at + i] ^= first[i];
    }
    const std::size_t filler = body[0];
    // The second test keeps the subtraction below from wrapping. With a total of 8, a count of 7
    // leaves an empty payload and a count of 8 is refused.
    if (filler > kBlock || filler + 1 > total) return kCryptFailure;
    const std::size_t payload = total - filler - 1;
    if (payload != 0) std::memmove(body.data(), body.data() + filler + 1, payload);
    length = int32_t(payload);
    return kCryptSuccess;
}

CryptStatus ProtectChained(CryptDataContext& context, std::span<uint8_t> out, std::span<const uint8_t> payload,
                           uint32_t overhead, unsigned index) {
    const std::size_t check = CipherIndexInfo(index).check_bytes;
    // Guards the unsigned subtraction that follows.
    if (overhead < check + 1) return kCryptFailure;
    // With 16 check bytes, a payload of 20 and an overhead of 21, the filler is 4, the chained
    // part 24 and the whole body 1 + 16 + 24 = 41 bytes.
    const std::size_t filler = overhead - 1 - check;
    const std::size_t chained = payload.size() + filler;
    // The filler count shares the first byte with the marker and has only its low five bits, hence
    // at most 31.
    if (filler > kPacketFillerMask || chained % kBlock != 0 || chained < kMinChainedLength) {
        return kCryptFailure;
    }
    LinkKey k;
    if (!SessionKey(context, k)) return kCryptFailure;
    // Check bytes and payload are taken before anything is written: the
    // payload may lie in out itself.
    uint8_t check_bytes[16];
    ComputeCheckBytes(std::span<uint8_t>(check_bytes, check), payload, View(k), index);
    const auto data = out.subspan(1 + check, chained);
    // The payload moves before filler, marker and check bytes are written, since any of those
    // could land on its old place.
    if (!payload.empty()) std::memmove(data.data() + filler, payload.data(), payload.size());
    RandomBytes(data.first(filler));
    out[0] = uint8_t(kPacketMarker | filler);
    std::memcpy(out.data() + 1, check_bytes, check);
    const auto cipher = NewRc5Encryption(View(ContextPacketKey(context, k)), index);
    return ChainEncrypt(*cipher, data, index, chained / kBlock, kBlock, chained, 0);
}

CryptStatus UnprotectChained(CryptDataContext& context, std::span<uint8_t> body, int32_t& length, unsigned index) {
    const std::size_t check = CipherIndexInfo(index).check_bytes;
    if (length < int32_t(check + 1)) {
        length = 0;
        return kCryptFailure;
    }
    const std::size_t chained = std::size_t(length) - check - 1;
    if (chained < kMinChainedLength || chained % kBlock != 0) return kCryptFailure;
    // The upper three bits must hold the marker; the lower five are the filler count.
    if ((body[0] & kPacketMarkerMask) != kPacketMarker) {
        length = 0;
        return kCryptFailure;
    }
    const std::size_t filler = body[0] & kPacketFillerMask;
    if (filler > chained) return kCryptFailure;

    uint8_t expected[16];
    // The check bytes are saved now because the payload is later moved over them.
    std::memcpy(expected, body.data() + 1, check);
    LinkKey k;
    if (!SessionKey(context, k)) return kCryptFailure;
    const auto cipher = NewRc5Decryption(View(ContextPacketKey(context, k)), index);
    const CryptStatus status =
        ChainDecrypt(*cipher, body.subspan(1 + check, chained), index, chained / kBlock, kBlock, chained, 0);
    if (status != kCryptSuccess) return status;
    const std::size_t payload = chained - filler;
    if (payload != 0) std::memmove(body.data(), body.data() + 1 + check + filler, payload);
    // length is set before the check is verified, so a new length alone does not mean success;
    // only the returned status does.
    length = int32_t(payload);
    return VerifyCheckBytes(std::span<const uint8_t>(expected, check), body.first(payload), View(k), index);
}

}  // namespace

uint32_t PacketOverhead(const CryptDataContext& context, std::size_t len, unsigned cipher_index) {
    // Index 0 is answered without looking at the enabled flag, although ProtectPacket still
    // requires the flag for it.
    if (cipher_index == 0) return uint32_t(Index0Filler(len) + 1);
    if (cipher_index > kMaxCipherIndex || !context.packet_protection_enabled) return kNoPacketOverhead;
    return uint32_t(CipherIndexInfo(cipher_index).check_bytes + ChainedFiller(len) + 1);
}

CryptStatus ProtectPacket(CryptDataContext& context, std::span<uint8_t> out, std::span<const uint8_t> payload,
                          uint32_t overhead, unsigned cipher_index) {
    if (!context.packet_protection_enabled || cipher_index > kMaxCipherIndex) return kCryptFailure;
    // Written as a subtraction after the first test so that no sum can overflow. kNoPacketOverhead
    // passed on by mistake fails here for any out smaller than that value.
    if (overhead > out.size() || payload.size() > out.size() - overhead) return kCryptFailure;
    if (cipher_index == 0) return ProtectIndex0(context, out, payload, overhead);
    return ProtectChained(context, out, payload, overhead, cipher_index);
}

CryptStatus UnprotectPacket(CryptDataContext& context, std::span<uint8_t> body, int32_t& length,
                            unsigned cipher_index) {
    if (!context.packet_protection_enabled || cipher_index > kMaxCipherIndex) return kCryptFailure;
    if (length < 0 || std::size_t(length) > body.size()) return kCryptFailure;
    if (cipher_index == 0) return UnprotectIndex0(context, body, length);
    return UnprotectChained(context, body, length, cipher_index);
}

}  // namespace cryptlib
