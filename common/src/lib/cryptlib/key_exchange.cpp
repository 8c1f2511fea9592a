#include "cryptlib/key_exchange.h"

#include <crypto++/nbtheory.h>
#include <crypto++/osrng.h>

#include <algorithm>

namespace cryptlib {

using CryptoPP::Integer;

KeyPairSlot* KeyPairTable::Find(uint32_t key_id) {
    for (auto& entry : entries_) {
        if (entry && entry->key_id == key_id) return entry.get();
    }
    return nullptr;
}

std::unique_ptr<KeyPairSlot> KeyPairTable::Take(uint32_t key_id) {
    for (auto& entry : entries_) {
        if (entry && entry->key_id == key_id) return std::move(entry);
    }
    return nullptr;
}

bool KeyPairTable::Insert(std::unique_ptr<KeyPairSlot> slot) {
    for (auto& entry : entries_) {
        if (!entry) {
            entry = std::move(slot);
            return true;
        }
    }
    return false;
}

std::size_t KeyPairTable::Count() const {
    return std::size_t(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& entry) { return entry != nullptr; }));
}

void EncodeSessionKey(const KeyPairSlot& slot, std::span<uint8_t, 16> out) {
    // Encoding into exactly 16 bytes keeps the low-order ones.
    slot.m.Encode(out.data(), out.size());
}

KeyPairTable& ProcessKeyPairTable() {
    static KeyPairTable table;
    return table;
}

uint32_t ChoosePublicExponent(const Integer& lambda) {
    for (uint32_t e = kFirstPublicExponent; e <= kLastPublicExponent; e += 2) {
        if (Integer::Gcd(Integer(long(e)), lambda) == Integer::One()) return e;
    }
    return 0;
}

namespace {

bool ValidBitCount(uint32_t bits) { return bits % 2 == 0 && bits >= kMinModulusBits && bits <= kMaxModulusBits; }

// Draws primes in [182 * 2^(k-8), 2^k - 1], so that every modulus has exactly
// 2k bits, until the pair admits an exponent the device accepts. The primes
// are drawn again rather than e raised past 19.
void DrawKeyPair(KeyPairSlot& slot, uint32_t bit_count) {
    // A pool of its own per key pair, seeded from the operating system: a pool
    // kept across calls would be duplicated into every forked link process.
    CryptoPP::AutoSeededRandomPool rng;
    const unsigned k = bit_count / 2;
    const Integer min = Integer(182) * Integer::Power2(k - 8);
    const Integer max = Integer::Power2(k) - Integer::One();
    for (;;) {
        slot.p = Integer(rng, min, max, Integer::PRIME);
        slot.q = Integer(rng, min, max, Integer::PRIME);
        if (slot.p == slot.q) continue;
        const Integer p1 = slot.p - Integer::One();
        const Integer q1 = slot.q - Integer::One();
        slot.lambda = (p1 / Integer::Gcd(p1, q1)) * q1;
        slot.e = ChoosePublicExponent(slot.lambda);
        if (slot.e != 0) return;
    }
}

}  // namespace

CryptStatus GenerateKeyPair(KeyPairTable& table, KeyPairRequest& request) {
    if (!ValidBitCount(request.bit_count)) return kCryptFailure;
    table.Take(request.key_id);  // an earlier pair of this id is destroyed

    auto slot = std::make_unique<KeyPairSlot>();
    slot->key_id = request.key_id;
    KeyPairSlot* placed = slot.get();
    if (!table.Insert(std::move(slot))) return kCryptNoResources;

    try {
        DrawKeyPair(*placed, request.bit_count);
    } catch (const CryptoPP::Exception&) {
        table.Take(request.key_id);
        return kCryptFailure;
    }
    const Integer n = placed->p * placed->q;
    request.public_exponent = placed->e;
    request.modulus_length = uint32_t(n.MinEncodedSize());
    request.modulus.fill(0);
    n.Encode(request.modulus.data(), request.modulus_length);
    return kCryptSuccess;
}

CryptStatus GenerateKeyPair(KeyPairRequest& request) { return GenerateKeyPair(ProcessKeyPairTable(), request); }

CryptStatus SetSessionKey(KeyPairTable& table, const SessionKeyRequest& request) {
    KeyPairSlot* slot = table.Find(request.key_id);
    if (!slot || request.bit_count > kMaxModulusBits) return kCryptFailure;

    const Integer c(request.key_block.data(), request.bit_count / 8);
    const Integer p1 = slot->p - Integer::One();
    const Integer q1 = slot->q - Integer::One();
    const Integer d = Integer(long(slot->e)).InverseMod(slot->lambda);
    const Integer dp = d % p1;
    const Integer dq = d % q1;
    const Integer u = slot->q.InverseMod(slot->p);
    // Crypto++'s CRT takes the inverse of its first modulus mod the second, so
    // q goes first with u = q^-1 mod p.
    slot->m = CryptoPP::CRT(a_exp_b_mod_c(c, dq, slot->q), slot->q, a_exp_b_mod_c(c, dp, slot->p), slot->p, u);
    return kCryptSuccess;
}

CryptStatus SetSessionKey(const SessionKeyRequest& request) { return SetSessionKey(ProcessKeyPairTable(), request); }

}  // namespace cryptlib
