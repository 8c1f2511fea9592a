/*
 * Plays both sides of the session key exchange. A request generates a key pair into a table under
 * a key id, a local helper encrypts a session key with the returned modulus and exponent as a
 * device would, SetSessionKey decrypts it into the table entry, and InstallSessionKey moves the
 * result into a connection context and removes the entry. The order is therefore generate, set,
 * install. Most tests use a table of their own; the last one goes through the table shared by the
 * whole process. Small key sizes keep the tests quick where size does not matter.
 */
#include "cryptlib/key_exchange.h"
#include "cryptlib/crypt_context.h"

#include <crypto++/nbtheory.h>
#include <crypto++/osrng.h>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace cryptlib;
using CryptoPP::Integer;

// Generates a pair in table and expects success.
KeyPairRequest Generate(KeyPairTable& table, uint32_t key_id, uint32_t bits) {
    KeyPairRequest request;
    request.key_id = key_id;
    request.bit_count = bits;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_EQ(GenerateKeyPair(table, request), kCryptSuccess) << key_id << " " << bits;
    return request;
}

Integer Modulus(const KeyPairRequest& request) { return Integer(request.modulus.data(), request.modulus_length); }

// What the device does: raise its key to e modulo n and send the result
// big-endian in as many bytes as the key has.
SessionKeyRequest EncryptForServer(const KeyPairRequest& pair, const Integer& message) {
    SessionKeyRequest request;
    request.key_id = pair.key_id;
    request.bit_count = pair.modulus_length * 8;
    const Integer c = a_exp_b_mod_c(message, Integer(long(pair.public_exponent)), Modulus(pair));
    // Encode pads with leading zeros to the given length, so a small result still fills the whole
    // key block. The message must be below the modulus, or decryption yields only its remainder.
    c.Encode(request.key_block.data(), pair.modulus_length);
    return request;
}

TEST(ChoosePublicExponentTest, TakesSeventeenOrNineteenOrNothing) {
    struct Row {
        long lambda;
        uint32_t e;
    };
    // A candidate is usable when it does not divide lambda: 17 divides 68, so 19 is taken; 17 and
    // 19 both divide 1292, so the result is 0 and no exponent is offered.
    const Row rows[] = {{2 * 3 * 5, 17}, {17 * 4, 19}, {19 * 4, 17}, {17 * 19 * 4, 0}, {17 * 19 * 23 * 2, 0}};
    for (const auto& row : rows) EXPECT_EQ(ChoosePublicExponent(Integer(row.lambda)), row.e) << row.lambda;
}

// Small keys make a thousand pairs cheap; with them about one pair in
// seventy has lambda divisible by both 17 and 19, where raising e would
// have reached 21, which the device refuses.
TEST(KeyExchangeTest, EveryGeneratedExponentIsOneADeviceAccepts) {
    KeyPairTable table;
    std::set<uint32_t> seen;
    for (uint32_t i = 0; i < 1000; ++i) {
        const KeyPairRequest request = Generate(table, 1, 64);
        ASSERT_TRUE(request.public_exponent == 17 || request.public_exponent == 19) << request.public_exponent;
        const KeyPairSlot* slot = table.Find(1);
        ASSERT_NE(slot, nullptr);
        // Without a common factor of 1 there would be no private exponent to undo e.
        ASSERT_EQ(Integer::Gcd(Integer(long(slot->e)), slot->lambda), Integer::One());
        ASSERT_NE(slot->p, slot->q);
        ASSERT_EQ(Modulus(request).BitCount(), 64u);
        seen.insert(request.public_exponent);
    }
    // Both exponents must turn up. 17 divides lambda in roughly one pair out of eight, so a
    // thousand pairs all but surely include some that need 19.
    EXPECT_EQ(seen.size(), 2u);
    // Every round used key id 1, so each new pair replaced the one before.
    EXPECT_EQ(table.Count(), 1u);
}

TEST(KeyExchangeTest, FullSizeKeyHasA128ByteModulusWithTopBitSet) {
    KeyPairTable table;
    for (uint32_t id = 1; id <= 3; ++id) {
        const KeyPairRequest request = Generate(table, id, 1024);
        EXPECT_EQ(request.modulus_length, 128u);
        EXPECT_GE(request.modulus[0], 0x80);
        EXPECT_LE(request.public_exponent, 19u);
        EXPECT_GE(request.public_exponent, 17u);
        const KeyPairSlot* slot = table.Find(id);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->p * slot->q, Modulus(request));
        EXPECT_TRUE(CryptoPP::IsPrime(slot->p));
        EXPECT_TRUE(CryptoPP::IsPrime(slot->q));
        // The bound puts the top byte of a 512-bit prime at 182 or more. Since 182 * 182 = 33124
        // is at least 32768, two such primes give a product of full 1024 bits; 181 * 181 = 32761
        // would fall short.
        EXPECT_GE(slot->p, Integer(182) * Integer::Power2(504));
        // Stays zero until SetSessionKey stores a decrypted value.
        EXPECT_EQ(slot->m, Integer::Zero());
    }
}

TEST(KeyExchangeTest, BadBitCountsLeaveTheTableAlone) {
    KeyPairTable table;
    const KeyPairRequest first = Generate(table, 9, 64);
    for (uint32_t bits : {0u, 30u, 63u, 1023u, 1025u, 1026u, 2048u}) {
        KeyPairRequest request;
        // Reuses the id of the existing pair, so a refused request must not have dropped or
        // replaced that pair on the way.
        request.key_id = 9;
        request.bit_count = bits;
        EXPECT_EQ(GenerateKeyPair(table, request), kCryptFailure) << bits;
        EXPECT_EQ(table.Find(9)->p * table.Find(9)->q, Modulus(first));
    }
    EXPECT_EQ(table.Count(), 1u);
}

TEST(KeyExchangeTest, SameIdReplacesAndAFullTableRefuses) {
    KeyPairTable table;
    for (uint32_t id = 100; id < 200; ++id) {
        Generate(table, id, 64);
    }
    EXPECT_EQ(table.Count(), 100u);

    // Replacing works even with the table full, since it needs no new entry; a new id does and is
    // refused below.
    const KeyPairRequest again = Generate(table, 150, 64);
    EXPECT_EQ(table.Count(), 100u);
    EXPECT_EQ(table.Find(150)->p * table.Find(150)->q, Modulus(again));

    KeyPairRequest other;
    other.key_id = 7;
    other.bit_count = 64;
    EXPECT_EQ(GenerateKeyPair(table, other), kCryptNoResources);
    EXPECT_EQ(table.Find(7), nullptr);

    // Installing one frees its entry for the next connection.
    CryptDataContext context;
    ASSERT_EQ(InstallSessionKey(table, context, 100), kCryptSuccess);
    EXPECT_EQ(table.Count(), 99u);
    EXPECT_EQ(GenerateKeyPair(table, other), kCryptSuccess);
}

TEST(KeyExchangeTest, SessionKeyRoundTripsThroughTheKeyBlock) {
    KeyPairTable table;
    CryptoPP::AutoSeededRandomPool rng;
    for (int trial = 0; trial < 4; ++trial) {
        const KeyPairRequest pair = Generate(table, 4242, 1024);

        uint8_t key[16];
        rng.GenerateBlock(key, sizeof(key));
        // Sixteen bytes are far below a 1024-bit modulus, so decryption gives back exactly this
        // value.
        const auto request = EncryptForServer(pair, Integer(key, sizeof(key)));
        ASSERT_EQ(SetSessionKey(table, request), kCryptSuccess);

        CryptDataContext context;
        ASSERT_EQ(InstallSessionKey(table, context, 4242), kCryptSuccess);
        // The install took the entry out of the table, and the next trial can use the same id
        // afresh.
        EXPECT_EQ(table.Find(4242), nullptr);
        EXPECT_EQ(context.session_key_installed, 1u);
        ASSERT_NE(context.key_pair, nullptr);
        uint8_t out[16] = {};
        ASSERT_EQ(GetSessionKey(context, 0, out), 1);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), std::vector<uint8_t>(key, key + 16));
    }
}

TEST(KeyExchangeTest, LargeDecryptedValueInstallsItsLowSixteenBytes) {
    KeyPairTable table;
    const KeyPairRequest pair = Generate(table, 5, 1024);
    uint8_t big[100];
    for (int i = 0; i < 100; ++i) big[i] = uint8_t(i + 1);
    // 100 bytes are 800 bits, still below the modulus. The table keeps the whole number, and it is
    // the install that cuts it to its last 16 bytes, 85 to 100.
    ASSERT_EQ(SetSessionKey(table, EncryptForServer(pair, Integer(big, sizeof(big)))), kCryptSuccess);
    EXPECT_EQ(table.Find(5)->m, Integer(big, sizeof(big)));

    CryptDataContext context;
    ASSERT_EQ(InstallSessionKey(table, context, 5), kCryptSuccess);
    uint8_t out[16];
    ASSERT_EQ(GetSessionKey(context, 0, out), 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), std::vector<uint8_t>(big + 84, big + 100));
}

TEST(KeyExchangeTest, RepeatedSetSessionKeyKeepsTheLastValue) {
    KeyPairTable table;
    const KeyPairRequest pair = Generate(table, 6, 256);
    ASSERT_EQ(SetSessionKey(table, EncryptForServer(pair, Integer(1111))), kCryptSuccess);
    ASSERT_EQ(SetSessionKey(table, EncryptForServer(pair, Integer(2222))), kCryptSuccess);
    EXPECT_EQ(table.Find(6)->m, Integer(2222));
}

TEST(KeyExchangeTest, UnknownKeyIdChangesNothing) {
    KeyPairTable table;
    const KeyPairRequest pair = Generate(table, 1, 64);
    auto request = EncryptForServer(pair, Integer(77));
    request.key_id = 2;
    EXPECT_EQ(SetSessionKey(table, request), kCryptFailure);
    EXPECT_EQ(table.Find(1)->m, Integer::Zero());
    request.key_id = 1;
    // 1032 bits are 129 bytes, while this pair's modulus has 8. The key id is valid again here, so
    // the size alone causes the refusal.
    request.bit_count = 1032;
    EXPECT_EQ(SetSessionKey(table, request), kCryptFailure);

    CryptDataContext context;
    EXPECT_EQ(InstallSessionKey(table, context, 2), kCryptFailure);
    EXPECT_EQ(context.session_key_installed, 0u);
    EXPECT_EQ(context.key_pair, nullptr);
    EXPECT_EQ(table.Count(), 1u);
}

TEST(KeyExchangeTest, ProcessTableServesTheHandshakeCalls) {
    KeyPairRequest pair;
    pair.key_id = 0xFEEDu;
    pair.bit_count = 512;
    // The overloads without a table argument work on ProcessKeyPairTable(). State there outlives
    // the test, but the install below removes this entry again.
    ASSERT_EQ(GenerateKeyPair(pair), kCryptSuccess);
    ASSERT_EQ(SetSessionKey(EncryptForServer(pair, Integer(0x1234567))), kCryptSuccess);
    CryptDataContext context;
    ASSERT_EQ(InstallSessionKey(context, 0xFEED), kCryptSuccess);
    EXPECT_EQ(ProcessKeyPairTable().Find(0xFEED), nullptr);
    uint8_t out[16];
    ASSERT_EQ(GetSessionKey(context, 0, out), 1);
    // The number is far shorter than 16 bytes, so this also shows that the key is right-aligned
    // with zeros in front.
    EXPECT_EQ(Integer(out, 16), Integer(0x1234567));
}

}  // namespace
