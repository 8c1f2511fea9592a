/*
 * Checks how packet payloads are protected and recovered for cipher indexes 0 to 3. The fixture
 * fills a context with fixed keys and digests and switches protection on; its helpers ask for the
 * overhead, size the output from it, and protect or unprotect a whole body. Index 0 bodies carry a
 * filler count, filler and payload, and the two directions encipher them differently, so a
 * device-side body is built here. Indexes 1 to 3 put a marker and clear check bytes ahead of
 * chained filler and payload. Keys and check bytes are recomputed with Crypto++ to confirm the
 * layout.
 */
#include "cryptlib/packet.h"

#include "cryptlib/chaining.h"

// Makes the Weak namespace visible and so has to precede the MD5 include.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>
#include <crypto++/osrng.h>
#include <crypto++/sha.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using namespace cryptlib;

class PacketTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::iota(std::begin(context_.session_keys[0]), std::end(context_.session_keys[0]), uint8_t(3));
        std::iota(std::begin(context_.server_authenticator_digest), std::end(context_.server_authenticator_digest),
                  uint8_t(0x50));
        std::iota(std::begin(context_.client_check_digest), std::end(context_.client_check_digest), uint8_t(0x90));
        EnablePacketProtectionForTest();
        // The index-0 key from Crypto++ alone.
        const uint8_t* k = context_.session_keys[0];
        CryptoPP::Weak::MD5 md5;
        md5.Update(k, 16);
        // Adds three overlapping 8-byte windows of the key, starting at 1, 2 and 3, so the hash
        // covers 16 + 24 = 40 bytes.
        for (int i = 1; i <= 3; ++i) md5.Update(k + i, 8);
        md5.Final(index0_key_);
    }
    // Sets the two fields that a new context leaves at zero and that the packet calls depend on.
    void EnablePacketProtectionForTest() {
        context_.block_size = 8;
        context_.packet_protection_enabled = 1;
    }

    std::vector<uint8_t> Protect(const std::vector<uint8_t>& payload, unsigned index) {
        // The overhead depends on the payload length and the index, and the same value must go
        // into both the buffer size and the call.
        const uint32_t overhead = PacketOverhead(context_, payload.size(), index);
        std::vector<uint8_t> out(overhead + payload.size());
        EXPECT_EQ(ProtectPacket(context_, out, payload, overhead, index), kCryptSuccess);
        return out;
    }

    // The length goes in as the size of the whole body and comes out as the size of the payload,
    // which then lies at the front of the body.
    CryptStatus Unprotect(std::vector<uint8_t>& body, int32_t& length, unsigned index) {
        length = int32_t(body.size());
        return UnprotectPacket(context_, body, length, index);
    }

    // What the device sends on index 0: C0 = E(P0), Cj = E(Pj ^ C0).
    std::vector<uint8_t> DeviceIndex0Body(const std::vector<uint8_t>& payload, uint8_t filler) {
        std::vector<uint8_t> body(1 + filler, 0x5A);
        body[0] = filler;
        body.insert(body.end(), payload.begin(), payload.end());
        // Count byte, filler and payload must make whole blocks, so the caller has to pick a
        // fitting filler.
        EXPECT_EQ(body.size() % 8, 0u);
        CryptoPP::RC5::Encryption rc5(index0_key_, 16, 8);
        rc5.ProcessBlock(body.data());
        for (std::size_t at = 8; at < body.size(); at += 8) {
            // Mixes in the first ciphertext block each time, not the preceding one. Block 0 must
            // already be enciphered when this loop starts.
            for (int i = 0; i < 8; ++i) body[at + i] ^= body[i];
            rc5.ProcessBlock(body.data() + at);
        }
        return body;
    }

    static std::vector<uint8_t> Pattern(std::size_t n) {
        std::vector<uint8_t> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 13 + 1);
        return v;
    }

    CryptDataContext context_;
    uint8_t index0_key_[16];
};

TEST_F(PacketTest, OverheadAndBodySizesFollowTheFillerRules) {
    struct Row {
        unsigned index;
        std::size_t len;
        uint32_t overhead;
    };
    // Index 0 needs one count byte and 1 to 8 filler bytes: a length of 7 would fit with no
    // filler, so it takes 8 and the overhead is 9. The others add a marker and 3 or 16 check
    // bytes: index 3 with 10 bytes has 1 + 16 + 6 filler = 23. An empty payload under index 1
    // takes 16 filler bytes, giving 20.
    const Row rows[] = {{0, 7, 9},   {0, 0, 8},  {0, 8, 8},  {0, 1, 7},   {0, 6, 2},   {3, 10, 23},
                        {1, 16, 12}, {1, 0, 20}, {2, 15, 5}, {3, 17, 24}, {1, 24, 12}, {2, 23, 5}};
    for (const auto& row : rows) {
        EXPECT_EQ(PacketOverhead(context_, row.len, row.index), row.overhead) << row.index << " " << row.len;
        const auto body = Protect(Pattern(row.len), row.index);
        EXPECT_EQ(body.size(), row.len + row.overhead);
    }
    EXPECT_EQ(Protect(Pattern(10), 3).size(), 33u);
    EXPECT_EQ(Protect(Pattern(16), 1).size(), 28u);
}

TEST_F(PacketTest, ServerIndex0BodyIsEnciphedBlockByBlock) {
    const auto payload = Pattern(21);
    auto body = Protect(payload, 0);
    ASSERT_EQ(body.size(), 24u);
    CryptoPP::RC5::Decryption rc5(index0_key_, 16, 8);
    // Each block is deciphered on its own, with nothing mixed in from the first one.
    for (std::size_t at = 0; at < body.size(); at += 8) rc5.ProcessBlock(body.data() + at);
    // 1 count byte, 2 filler bytes and 21 payload bytes make the 24, so the payload starts at
    // offset 3.
    EXPECT_EQ(body[0], 2);
    EXPECT_EQ(std::vector(body.begin() + 3, body.end()), payload);
}

TEST_F(PacketTest, DeviceIndex0BodiesUnprotect) {
    struct Row {
        std::size_t len;
        uint8_t filler;
    };
    for (const Row& row : {Row{7, 8}, Row{0, 7}, Row{8, 7}, Row{30, 1}}) {
        auto body = DeviceIndex0Body(Pattern(row.len), row.filler);
        int32_t length = 0;
        ASSERT_EQ(Unprotect(body, length, 0), kCryptSuccess) << row.len;
        ASSERT_EQ(length, int32_t(row.len));
        EXPECT_EQ(std::vector(body.begin(), body.begin() + length), Pattern(row.len));
    }
}

TEST_F(PacketTest, Index0DirectionsDoNotMix) {
    auto server_form = Protect(Pattern(30), 0);  // 32 bytes, first byte 1
    int32_t length = 0;
    // Index 0 carries no check bytes, so the call succeeds although most of the payload comes out
    // wrong. Only blocks after the first get the extra XOR with the first ciphertext block.
    ASSERT_EQ(Unprotect(server_form, length, 0), kCryptSuccess);
    EXPECT_EQ(length, 30);
    const auto expected = Pattern(30);
    // The first block (filler count, filler, payload bytes 0..5) survives.
    EXPECT_EQ(std::vector(server_form.begin(), server_form.begin() + 6),
              std::vector(expected.begin(), expected.begin() + 6));
    EXPECT_NE(std::vector(server_form.begin() + 6, server_form.begin() + 30),
              std::vector(expected.begin() + 6, expected.end()));
}

TEST_F(PacketTest, Index0BadLengthsAndFillerCountsAreRefused) {
    std::vector<uint8_t> empty;
    int32_t length = 0;
    EXPECT_EQ(Unprotect(empty, length, 0), kCryptFailure);
    auto odd = DeviceIndex0Body(Pattern(7), 8);
    // Takes 16 bytes down to 15, which is no longer a whole number of blocks.
    odd.pop_back();
    EXPECT_EQ(Unprotect(odd, length, 0), kCryptFailure);
    // A filler count of 9 cannot be.
    auto nine = DeviceIndex0Body(Pattern(6), 9);
    // 1 + 9 + 6 bytes make two whole blocks, so the length is fine and the count alone is refused.
    EXPECT_EQ(Unprotect(nine, length, 0), kCryptFailure);
}

TEST_F(PacketTest, ChainedIndexesRoundTripEveryLength) {
    CryptoPP::AutoSeededRandomPool rng;
    for (unsigned index = 1; index <= 3; ++index) {
        // Steps of 1 up to 64 cover every filler size; the larger steps go on to payloads beyond
        // 64 KiB.
        for (std::size_t len = 0; len <= 70000; len += (len < 64 ? 1 : 997)) {
            std::vector<uint8_t> payload(len);
            rng.GenerateBlock(payload.data(), payload.size());
            auto body = Protect(payload, index);
            int32_t length = 0;
            ASSERT_EQ(Unprotect(body, length, index), kCryptSuccess) << index << " " << len;
            ASSERT_EQ(length, int32_t(len));
            ASSERT_TRUE(std::equal(payload.begin(), payload.end(), body.begin()));
        }
    }
}

// The packet key from Crypto++ alone: MD5(SHA-1(A) | MD5(SHA-1(K) | C)).
TEST_F(PacketTest, ChainedBodyUsesPacketKeyAndClearCheckBytes) {
    uint8_t sha_k[20], sha_a[20], inner[16], packet_key[16];
    CryptoPP::SHA1().CalculateDigest(sha_k, context_.session_keys[0], 16);
    CryptoPP::SHA1().CalculateDigest(sha_a, context_.server_authenticator_digest, 16);
    CryptoPP::Weak::MD5 md5;
    // Final restarts the Crypto++ hash, so one object serves all three digests in turn.
    md5.Update(sha_k, 20);
    md5.Update(context_.client_check_digest, 16);
    md5.Final(inner);
    md5.Update(sha_a, 20);
    md5.Update(inner, 16);
    md5.Final(packet_key);

    const auto payload = Pattern(40);
    auto body = Protect(payload, 3);
    ASSERT_EQ(body.size(), 1u + 16 + 48);
    EXPECT_EQ(body[0], 0x28);
    uint8_t check[16];
    // Check bytes cover the plain payload and then the session key, not the packet key, and they
    // travel unenciphered right after the marker.
    md5.Update(payload.data(), payload.size());
    md5.Update(context_.session_keys[0], 16);
    md5.Final(check);
    EXPECT_EQ(std::vector(body.begin() + 1, body.begin() + 17), std::vector(check, check + 16));
    CryptoPP::RC5::Decryption rc5(packet_key, 16, 20);
    // The chained part starts after 1 + 16 bytes and holds 8 filler and 40 payload bytes: 6 blocks
    // with no remainder.
    std::span<uint8_t> chained(body.data() + 17, 48);
    ASSERT_EQ(ChainDecrypt(rc5, chained, 3, 6, 8, 48, 0), kCryptSuccess);
    EXPECT_EQ(std::vector(chained.begin() + 8, chained.end()), payload);
}

TEST_F(PacketTest, BadMarkersClearTheLength) {
    for (uint8_t marker : {0x60, 0x00, 0xA8}) {
        auto body = Protect(Pattern(20), 2);
        body[0] = marker;
        int32_t length = 0;
        EXPECT_EQ(Unprotect(body, length, 2), kCryptFailure);
        // The helper had set the length to the body size, so the zero is the failing call's own
        // doing.
        EXPECT_EQ(length, 0);
    }
}

TEST_F(PacketTest, FlippedBitsAreDetectedWhereTheCheckReaches) {
    for (unsigned index : {2u, 3u}) {
        const auto sealed = Protect(Pattern(40), index);
        // Covers the marker, the check bytes, the filler and the payload. Flips in the filler are
        // caught as well, because the cipher blocks holding filler also hold payload bytes.
        for (std::size_t at = 0; at < sealed.size(); ++at) {
            auto body = sealed;
            body[at] ^= 0x04;
            int32_t length = 0;
            EXPECT_EQ(Unprotect(body, length, index), kCryptFailure) << index << " " << at;
        }
    }
    // Index 1 checks only the first 10 payload bytes (and of the key).
    const auto sealed = Protect(Pattern(40), 1);  // marker, 3 check, 8 filler, 40 payload
    // Offsets 1 to 3 are the check bytes. Offset 12 lies in the block that holds payload bytes 0
    // to 3, and 16 in the one with bytes 4 to 11, so both disturb the ten checked bytes.
    for (std::size_t at : {1u, 2u, 3u, 12u, 16u}) {
        auto body = sealed;
        body[at] ^= 0x04;
        int32_t length = 0;
        EXPECT_EQ(Unprotect(body, length, 1), kCryptFailure) << at;
    }
    // The wrap block joins filler with the last payload bytes: unchecked.
    auto late = sealed;
    // Offset 4 is the first chained byte, and its wrap block carries payload bytes 36 to 39,
    // beyond the ten that are checked.
    late[4] ^= 0x04;
    int32_t length = 0;
    EXPECT_EQ(Unprotect(late, length, 1), kCryptSuccess);
}

TEST_F(PacketTest, NothingWorksBeforeProtectionIsEnabled) {
    CryptDataContext fresh;
    for (unsigned index = 1; index <= 3; ++index) {
        EXPECT_EQ(PacketOverhead(fresh, 10, index), kNoPacketOverhead);
    }
    std::vector<uint8_t> out(64);
    const auto payload = Pattern(7);
    for (unsigned index = 0; index <= 3; ++index) {
        // 7 + 9 = 16 is a correct size for index 0, so there the refusal comes from the context
        // and not from the layout.
        EXPECT_EQ(ProtectPacket(fresh, out, payload, 9, index), kCryptFailure);
        int32_t length = 16;
        EXPECT_EQ(UnprotectPacket(fresh, out, length, index), kCryptFailure);
    }
}

TEST_F(PacketTest, ProtectsInPlace) {
    // The control slot protects its property payload where it lies.
    for (unsigned index : {0u, 3u}) {
        const auto payload = Pattern(20);
        const uint32_t overhead = PacketOverhead(context_, payload.size(), index);
        std::vector<uint8_t> buffer(overhead + payload.size());
        std::copy(payload.begin(), payload.end(), buffer.begin());
        // Output and payload start at the same address, while the finished payload belongs behind
        // the header and filler. The bytes have to be moved before anything is written over them.
        ASSERT_EQ(ProtectPacket(context_, buffer, std::span(buffer).first(payload.size()), overhead, index),
                  kCryptSuccess);
        if (index == 0) continue;  // the server cannot read its own index-0 form
        int32_t length = 0;
        ASSERT_EQ(Unprotect(buffer, length, index), kCryptSuccess);
        EXPECT_EQ(std::vector(buffer.begin(), buffer.begin() + length), payload);
    }
}

TEST_F(PacketTest, BadOverheadOrShortOutputIsRefused) {
    const auto payload = Pattern(10);
    std::vector<uint8_t> out(64);
    EXPECT_EQ(ProtectPacket(context_, out, payload, 5, 0), kCryptFailure);   // 15 bytes
    // Index 2 needs 4 bytes for the marker and check bytes before any filler, so 3 cannot do.
    EXPECT_EQ(ProtectPacket(context_, out, payload, 3, 2), kCryptFailure);   // no room for filler
    EXPECT_EQ(ProtectPacket(context_, out, payload, 14, 1), kCryptFailure);  // 20 not whole blocks
    std::vector<uint8_t> small(12);
    // An overhead of 6 is right for 10 bytes under index 0; the 16-byte result just does not fit
    // into 12.
    EXPECT_EQ(ProtectPacket(context_, small, payload, 6, 0), kCryptFailure);
    EXPECT_EQ(ProtectPacket(context_, out, payload, 6, 4), kCryptFailure);
}

}  // namespace
