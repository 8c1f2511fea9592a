// The device cipher against published RC5-32/12 vectors and, at 20 rounds
// with a 64-byte key, against a small RC5 written here from its definition.
#include <gtest/gtest.h>

#include <cryptopp/rc5.h>

#include <bit>
#include <numeric>

#include "clientlib/keld_cipher.h"
#include "clientlib/keld_requests.h"
#include "keld_golden.h"

namespace {

using keld_golden::Bytes;

// Two digits make one byte, so "21a5" gives 0x21 and 0xA5; an odd last digit is dropped.
Bytes hex(const std::string& text) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) b.push_back(std::stoi(text.substr(i, 2), nullptr, 16));
    return b;
}

// RC5-32/r/b as published: little-endian words, magic constants P and Q.
Bytes reference_rc5(const Bytes& key, const Bytes& plain, unsigned rounds) {
    // The key length in 32-bit words, rounded up: 4 for 16 bytes, 16 for 64 bytes, and at least 1
    // for an empty key.
    const std::size_t c = std::max<std::size_t>(1, (key.size() + 3) / 4);
    std::vector<std::uint32_t> l(c, 0);
    // Going from the last byte down leaves the first byte of each word lowest: 91 5f 46 19 becomes
    // 0x19465F91.
    for (std::size_t i = key.size(); i-- > 0;) l[i / 4] = (l[i / 4] << 8) + key[i];
    // Two words for the start and two for each round: 26 at 12 rounds, 42 at 20.
    const std::size_t t = 2 * rounds + 2;
    std::vector<std::uint32_t> s(t);
    s[0] = 0xB7E15163;
    for (std::size_t i = 1; i < t; ++i) s[i] = s[i - 1] + 0x9E3779B9;
    std::uint32_t a = 0, b = 0;
    // Three passes over the longer array, with the shorter one wrapping around: 78 steps for 12
    // rounds and a 16-byte key, 126 for 20 rounds and 64 bytes.
    for (std::size_t k = 0, i = 0, j = 0; k < 3 * std::max(t, c); ++k, i = (i + 1) % t, j = (j + 1) % c) {
        a = s[i] = std::rotl(s[i] + a + b, 3);
        // This uses the a just computed, so the two lines cannot be swapped. Only the low five
        // bits of the sum count as the rotation.
        b = l[j] = std::rotl(l[j] + a + b, static_cast<int>((a + b) & 31));
    }
    std::uint32_t x = keld_golden::get32(plain, 0) + s[0];
    std::uint32_t y = keld_golden::get32(plain, 4) + s[1];
    for (unsigned r = 1; r <= rounds; ++r) {
        // The second half of the round takes the new x, which makes the order of these two lines
        // part of the cipher.
        x = std::rotl(x ^ y, static_cast<int>(y & 31)) + s[2 * r];
        y = std::rotl(y ^ x, static_cast<int>(x & 31)) + s[2 * r + 1];
    }
    Bytes out(8);
    keld_golden::put32(out, 0, x);
    keld_golden::put32(out, 4, y);
    return out;
}

// Each vector's cipher text is the plain text of the next. The reference is held to the known
// answers here, since later tests use it to judge KeldDeviceCipher at 20 rounds.
TEST(KeldRc5, AgreesWithPublishedRc5_32_12Vectors) {
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Vector vectors[] = {
        {"00000000000000000000000000000000", "0000000000000000", "21a5dbee154b8f6d"},
        {"915f4619be41b2516355a50110a9ce91", "21a5dbee154b8f6d", "f7c013ac5b2b8952"},
        {"783348e75aeb0f2fd7b169bb8dc16787", "f7c013ac5b2b8952", "2f42b3b70369fc92"},
        {"dc49db1375a5584f6485b413b5f12baf", "2f42b3b70369fc92", "65c178b284d197cc"},
        {"5269f149d41ba0152497574d7f153125", "65c178b284d197cc", "eb44e415da319824"},
    };
    for (const auto& v : vectors) {
        const Bytes key = hex(v.key), plain = hex(v.plain), expected = hex(v.cipher);
        EXPECT_EQ(reference_rc5(key, plain, 12), expected) << v.key;
        CryptoPP::RC5::Encryption library(key.data(), key.size(), 12);
        Bytes out(8);
        library.ProcessBlock(plain.data(), out.data());
        EXPECT_EQ(out, expected) << v.key;
    }
}

// Bytes counting up from 0x31 to 0x70, all different, so a key byte used in the wrong place
// changes the result.
KeldDeviceKey test_key() {
    KeldDeviceKey key;
    std::iota(key.begin(), key.end(), std::uint8_t{0x31});
    return key;
}

TEST(KeldDeviceCipher, IsRc5With20RoundsUnitByUnitAgainstTheReference) {
    const KeldDeviceKey key = test_key();
    const Bytes key_bytes(key.begin(), key.end());
    Bytes data(27);  // three units and three bytes left plain
    std::iota(data.begin(), data.end(), std::uint8_t{7});
    const Bytes plain = data;
    KeldDeviceCipher(key).encipher(data);
    // Each unit must equal the encryption of its own 8 plain bytes, which rules out any chaining
    // between units.
    for (std::size_t unit = 0; unit < 3; ++unit) {
        const Bytes expected =
            reference_rc5(key_bytes, Bytes(plain.begin() + 8 * unit, plain.begin() + 8 * unit + 8), 20);
        EXPECT_EQ(Bytes(data.begin() + 8 * unit, data.begin() + 8 * unit + 8), expected) << unit;
    }
    EXPECT_EQ(Bytes(data.begin() + 24, data.end()), Bytes(plain.begin() + 24, plain.end()));
}

TEST(KeldDeviceCipher, EveryBlockSizeRoundTripsAndKeepsHeaderAndTailPlain) {
    struct Case {
        std::size_t size;
        std::size_t plain_tail;
    };
    const KeldDeviceCipher cipher(test_key());
    // Behind the 40 header bytes, 2108 leaves 2068 = 258 units and 4 bytes, 2760 leaves exactly
    // 340 units, and 4284 leaves 530 units and 4 bytes.
    for (const Case c : {Case{2108, 4}, Case{2760, 0}, Case{4284, 4}}) {
        Bytes datagram(c.size);
        std::iota(datagram.begin(), datagram.end(), std::uint8_t{0});
        const Bytes plain = datagram;
        cipher.encipher_data(datagram);
        EXPECT_TRUE(std::equal(datagram.begin(), datagram.begin() + 40, plain.begin())) << c.size;
        EXPECT_TRUE(std::equal(datagram.end() - c.plain_tail, datagram.end(), plain.end() - c.plain_tail)) << c.size;
        // Every unit before the tail changed.
        for (std::size_t at = 40; at + 8 <= c.size; at += 8)
            EXPECT_FALSE(std::equal(datagram.begin() + at, datagram.begin() + at + 8, plain.begin() + at)) << at;
        // Deciphering works in place on the same buffer, so the comparison covers header, units
        // and tail together.
        cipher.decipher_data(datagram);
        EXPECT_EQ(datagram, plain) << c.size;
    }
}

TEST(KeldDeviceCipher, SetupPasswordIsTwoUnits) {
    const KeldDeviceKey key = test_key();
    const KeldDeviceCipher cipher(key);
    Bytes info = keld_golden::info_reply(292, 1);
    // Sixteen characters fill both units, at offsets 92 and 100, completely.
    keld_golden::put_text(info, 92, "0123456789abcdef");
    const Bytes plain = info;
    cipher.encipher(std::span(info).subspan(92, 16));
    // Only the first unit is compared with the reference; the second is covered by the round trip
    // below.
    EXPECT_EQ(Bytes(info.begin() + 92, info.begin() + 100),
              reference_rc5(Bytes(key.begin(), key.end()), Bytes(plain.begin() + 92, plain.begin() + 100), 20));
    cipher.decipher(std::span(info).subspan(92, 16));
    // Comparing the whole reply also shows that no byte outside the 16 was touched.
    EXPECT_EQ(info, plain);
}

TEST(KeldDeviceKey, TakesItsBytesFromTheInformationThroughTheSeedsMask) {
    const KeldMaskSeeds seeds{0x11, 0x22, 0x33, 0x44};
    std::array<std::uint8_t, kKeldInfoReplySize> zero{}, info{};
    std::iota(info.begin(), info.end(), std::uint8_t{1});
    // XOR with zero changes nothing, so an all-zero reply yields the bare mask of these seeds.
    const KeldDeviceKey mask = keld_device_key(zero, seeds);
    const KeldDeviceKey key = keld_device_key(info, seeds);

    Bytes sources;
    // The ranges give 20, 8 and 36 bytes, together the 64 of the key, in the order in which they
    // enter it.
    for (auto [from, to] : {std::pair{12, 32}, std::pair{44, 52}, std::pair{108, 144}})
        for (int at = from; at < to; ++at) sources.push_back(info[at]);
    ASSERT_EQ(sources.size(), kKeldDeviceKeySize);
    // Removing the mask must give back the source byte at the same position.
    for (std::size_t i = 0; i < kKeldDeviceKeySize; ++i) EXPECT_EQ(key[i] ^ mask[i], sources[i]) << i;

    // Bytes outside the three ranges do not count; the seeds do.
    info[40] ^= 0xFF;
    // Offset 40 lies in the gap between the first two ranges, and 200 lies behind the last.
    info[200] ^= 0xFF;
    EXPECT_EQ(keld_device_key(info, seeds), key);
    EXPECT_NE(keld_device_key(zero, KeldMaskSeeds{0x11, 0x22, 0x33, 0x45}), mask);
    // The mask is not the seeds repeated: each seed is altered after use.
    EXPECT_NE(mask[4], mask[0]);
}

}  // namespace
