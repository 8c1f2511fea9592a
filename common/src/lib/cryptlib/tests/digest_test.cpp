/*
 * Checks the MD5 and SHA-1 implementations against published vectors and against Crypto++. Two
 * helpers run the init, update and final calls over input cut into pieces of a chosen size and
 * return the digest as lowercase hex. Varying the piece size exercises the state carried between
 * updates, and the last test looks at that state directly.
 */
#include "cryptlib/digest.h"

// Needed ahead of the MD5 header, or the Weak namespace used further down would not be there.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>
#include <crypto++/osrng.h>
#include <crypto++/sha.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace cryptlib;

std::string Hex(std::span<const uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Only a view of the string's bytes, so the string must outlive the call that uses it.
std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Feeds the input in pieces of the given size, so partial blocks and words
// are carried across calls.
std::string Md5Hex(std::span<const uint8_t> input, std::size_t piece) {
    Md5Context context;
    Md5Init(context);
    // The last piece is cut to what is left: 80 bytes in pieces of 7 make eleven full ones and one
    // of 3. Empty input makes no update call at all, and a piece size of 0 would loop forever.
    for (std::size_t at = 0; at < input.size(); at += piece) {
        Md5Update(context, input.subspan(at, std::min(piece, input.size() - at)));
    }
    uint8_t digest[16];
    Md5Final(digest, context);
    return Hex(digest);
}

std::string Sha1Hex(std::span<const uint8_t> input, std::size_t piece) {
    ShaContext context;
    ShaInit(context, kShaVariantSha1);
    for (std::size_t at = 0; at < input.size(); at += piece) {
        ShaUpdate(context, input.subspan(at, std::min(piece, input.size() - at)));
    }
    uint8_t digest[20];
    ShaFinal(context, digest);
    return Hex(digest);
}

struct Vector {
    std::string input;
    const char* digest;
};

TEST(DigestTest, Md5MatchesRfc1321Vectors) {
    const Vector vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : vectors) {
        // Pieces of 64 match the MD5 block size, so a full piece leaves nothing over; pieces of 7
        // leave a partial block behind between most calls.
        EXPECT_EQ(Md5Hex(Bytes(v.input), 64), v.digest) << v.input;
        EXPECT_EQ(Md5Hex(Bytes(v.input), 7), v.digest) << v.input;
    }
}

TEST(DigestTest, Sha1MatchesFips180Vectors) {
    const Vector vectors[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(Sha1Hex(Bytes(v.input), 4096), v.digest) << v.input.size();
        // Three bytes do not fill a 32-bit word, so words as well as blocks have to be completed
        // across calls.
        EXPECT_EQ(Sha1Hex(Bytes(v.input), 3), v.digest) << v.input.size();
        uint8_t one_shot[20];
        Sha1Digest(Bytes(v.input), one_shot);
        EXPECT_EQ(Hex(one_shot), v.digest);
    }
}

// Every length around the block and padding boundaries, against Crypto++.
TEST(DigestTest, AgreesWithCryptoppForEveryLengthUpTo300) {
    CryptoPP::AutoSeededRandomPool rng;
    std::vector<uint8_t> input(300);
    rng.GenerateBlock(input.data(), input.size());
    // Both hashes append one padding byte and an 8-byte length. 55 bytes still fit one 64-byte
    // block that way, while 56 spill into a second; the same edge returns every 64 bytes.
    for (std::size_t length = 0; length <= input.size(); ++length) {
        const auto data = std::span<const uint8_t>(input).first(length);
        uint8_t md5[16], sha[20];
        CryptoPP::Weak::MD5().CalculateDigest(md5, data.data(), data.size());
        CryptoPP::SHA1().CalculateDigest(sha, data.data(), data.size());
        // 13 shares no factor with 4 or 64, so the piece ends keep shifting within words and
        // blocks.
        ASSERT_EQ(Md5Hex(data, 13), Hex(md5)) << length;
        ASSERT_EQ(Sha1Hex(data, 13), Hex(sha)) << length;
    }
}

TEST(DigestTest, ShaContextCountsBytesAndFillsWordsBigEndian) {
    ShaContext context;
    ShaInit(context, kShaVariantSha1);
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    ShaUpdate(context, bytes);
    // Six bytes fill one word, first byte highest, and put two bytes into the next. Hence word
    // index 1 with 2 bytes in the word, while the total count stays at 6.
    EXPECT_EQ(context.words[0], 0x01020304u);
    EXPECT_EQ(context.word_index, 1u);
    EXPECT_EQ(context.bytes_in_word, 2u);
    EXPECT_EQ(context.byte_count_low, 6u);
    EXPECT_EQ(context.byte_count_high, 0u);
    EXPECT_EQ(context.variant, 1u);
}

}  // namespace
