/*
 * Tests the server authenticator, the client check value and the step that enables packet
 * protection. Expected digests are built independently with the MD5 of Crypto++ from the same
 * inputs, then laid out as a 16-byte field and compared with what the library makes or accepts.
 * The system secret and the marker are process-wide, so the fixture sets both again before each
 * test.
 */
#include "cryptlib/authenticators.h"
#include "cryptlib/system_secret.h"

#include "linkwire/link_secrets.h"

// Must come before md5.h is included: Crypto++ declares the CryptoPP::Weak namespace used below
// only when this is defined.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>

namespace {

using namespace cryptlib;

using Field = std::array<uint8_t, 16>;

class AuthenticatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string material = "test installation material";
        DeriveSystemSecret(std::span(reinterpret_cast<const uint8_t*>(material.data()), material.size()));
        // A copy for the reference digests. It keeps the test secret even when a test later
        // derives another S in the library.
        SystemSecret(secret_);
        SetCheckValueMarker(linkwire::kCheckValueMarker);
        // Fills the 128 bytes with 1 to 128, so a shifted or shortened read changes the digest.
        std::iota(credentials_.begin(), credentials_.end(), uint8_t(1));
    }

    // The device's way of laying out a digest: bytes 0-1, salt, bytes 2-11.
    static Field Layout(const uint8_t digest[16], const uint8_t salt[4]) {
        // 2 + 4 + 10 bytes fill the field exactly; digest bytes 12 to 15 do not travel in it.
        Field f{};
        std::copy_n(digest, 2, f.begin());
        std::copy_n(salt, 4, f.begin() + 2);
        std::copy_n(digest + 2, 10, f.begin() + 6);
        return f;
    }

    // Digest over the 2 reserved bytes, salt, tag and S, 30 bytes in this order.
    Field ReferenceServerDigest(const uint8_t salt[4]) const {
        CryptoPP::Weak::MD5 md5;
        md5.Update(reserved_.data(), 2);
        md5.Update(salt, 4);
        md5.Update(tag_.data(), 8);
        md5.Update(secret_.data(), 16);
        Field d;
        md5.Final(d.data());
        return d;
    }

    // The depth bytes enter twice, before the salt and after S, for 156 bytes in all.
    Field ReferenceClientDigest(const uint8_t salt[4]) const {
        CryptoPP::Weak::MD5 md5;
        md5.Update(depth_.data(), 4);
        md5.Update(salt, 4);
        md5.Update(credentials_.data(), 128);
        md5.Update(secret_.data(), 16);
        md5.Update(depth_.data(), 4);
        Field d;
        md5.Final(d.data());
        return d;
    }

    Field ClientCheckValue(const uint8_t salt[4]) const { return Layout(ReferenceClientDigest(salt).data(), salt); }

    CryptStatus Verify(const Field& field) const { return VerifyClientCheckValue(field, credentials_, depth_); }

    std::array<uint8_t, 16> secret_{};
    std::array<uint8_t, 8> tag_ = {'L', 'N', 'X', 'S', 'R', 'V', ' ', 0};
    std::array<uint8_t, 2> reserved_ = {0, 0};
    std::array<uint8_t, 128> credentials_{};
    std::array<uint8_t, 4> depth_ = {16, 0, 0, 0};
};

TEST_F(AuthenticatorTest, ServerAuthenticatorCarriesDigestAroundAFreshSalt) {
    Field first{}, second{};
    ASSERT_EQ(MakeServerAuthenticator(first, tag_, reserved_), kCryptSuccess);
    ASSERT_EQ(MakeServerAuthenticator(second, tag_, reserved_), kCryptSuccess);
    // Bytes 2 to 5 are the salt. Two random salts agree by chance only once in 2^32 runs.
    EXPECT_NE(std::vector(first.begin() + 2, first.begin() + 6), std::vector(second.begin() + 2, second.begin() + 6));
    for (const Field& field : {first, second}) {
        // The salt is random, so the reference digest has to be computed from the one found in the
        // field.
        const Field digest = ReferenceServerDigest(field.data() + 2);
        EXPECT_EQ(field, Layout(digest.data(), field.data() + 2));
        CryptDataContext context;
        ASSERT_EQ(RecordServerAuthenticator(context, field, tag_, reserved_), kCryptSuccess);
        // The context must hold all 16 digest bytes, including the four that the field leaves out,
        // since the packet key is derived from the full digest.
        EXPECT_EQ(std::vector(context.server_authenticator_digest, context.server_authenticator_digest + 16),
                  std::vector(digest.begin(), digest.end()));
    }
}

TEST_F(AuthenticatorTest, ClientCheckValuePassesOnlyUnchanged) {
    const uint8_t salt[4] = {0x11, 0x22, 0x33, 0x44};
    const Field good = ClientCheckValue(salt);
    EXPECT_EQ(Verify(good), kCryptSuccess);

    Field other_salt = good;
    // Byte 3 lies within the salt, so the digest recomputed from it no longer fits the digest
    // bytes in the field.
    other_salt[3] ^= 1;
    EXPECT_EQ(Verify(other_salt), kCryptFailure);
    // Both bytes of the first digest piece and the two ends of the second, on either side of the
    // salt.
    for (int at : {0, 1, 6, 15}) {
        Field wrong = good;
        wrong[at] ^= 0x20;
        EXPECT_EQ(Verify(wrong), kCryptFailure) << at;
    }
    credentials_[127] ^= 1;
    EXPECT_EQ(Verify(good), kCryptFailure);
    // Restores the credentials so that the next failure can come from the depth alone.
    credentials_[127] ^= 1;
    depth_[0] = 24;
    EXPECT_EQ(Verify(good), kCryptFailure);
}

TEST_F(AuthenticatorTest, WrongSecretFails) {
    const uint8_t salt[4] = {1, 2, 3, 4};
    const Field made_with_test_secret = ClientCheckValue(salt);
    // Empty material switches the library to the built-in secret, while the field was made with
    // the test one.
    DeriveSystemSecret({});
    EXPECT_EQ(Verify(made_with_test_secret), kCryptFailure);
}

// The marker is public: it may stand in for S only while S is public too.
TEST_F(AuthenticatorTest, MarkerPassesOnlyWithTheBuiltInMaterialWhileAccepted) {
    const std::string material = "test installation material";
    const std::span<const uint8_t> installed(reinterpret_cast<const uint8_t*>(material.data()), material.size());
    struct Case {
        const char* what;
        bool built_in;
        bool marker_on;
        CryptStatus expected;
    };
    const Case cases[] = {
        {"built-in material, marker on", true, true, kCryptSuccess},
        {"built-in material, marker off", true, false, kCryptFailure},
        {"installed material, marker on", false, true, kCryptFailure},
        {"installed material, marker off", false, false, kCryptFailure},
    };
    Field field{};
    std::copy(linkwire::kCheckValueMarker.begin(), linkwire::kCheckValueMarker.end(), field.begin());
    // Lies beyond the 11 marker bytes, which fill 0 to 10, so the passing case also shows that the
    // rest of the field does not matter.
    field[12] = 0x99;
    for (const Case& c : cases) {
        DeriveSystemSecret(c.built_in ? std::span<const uint8_t>() : installed);
        SetCheckValueMarker(c.marker_on ? std::optional(linkwire::kCheckValueMarker) : std::nullopt);
        EXPECT_EQ(Verify(field), c.expected) << c.what;
    }
    // Returns to the one combination that passes, which leaves the changed byte as the only reason
    // to fail.
    DeriveSystemSecret({});
    SetCheckValueMarker(linkwire::kCheckValueMarker);
    field[10] ^= 1;
    EXPECT_EQ(Verify(field), kCryptFailure) << "a spoilt marker";
}

TEST_F(AuthenticatorTest, SecondRecordedDigestEnablesPacketProtection) {
    const uint8_t salt[4] = {9, 8, 7, 6};
    // The two digests may be recorded in either order, and the end state has to be the same.
    for (bool server_first : {true, false}) {
        KeyPairTable table;
        // The slot carries the id 77 that record_client passes, which is how the session key is
        // found.
        auto slot = std::make_unique<KeyPairSlot>();
        slot->key_id = 77;
        slot->m = CryptoPP::Integer(0xABCDEFL);
        ASSERT_TRUE(table.Insert(std::move(slot)));
        CryptDataContext context;
        Field authenticator{};
        MakeServerAuthenticator(authenticator, tag_, reserved_);
        auto record_server = [&] { RecordServerAuthenticator(context, authenticator, tag_, reserved_); };
        auto record_client = [&] {
            RecordClientCheckValue(table, context, ClientCheckValue(salt), credentials_, depth_, 77);
        };
        server_first ? record_server() : record_client();
        // One digest is not enough, whichever it is: protection stays off and no block size is
        // set.
        EXPECT_EQ(context.packet_protection_enabled, 0u);
        EXPECT_EQ(context.block_size, 0);
        server_first ? record_client() : record_server();
        EXPECT_EQ(context.packet_protection_enabled, 1u);
        EXPECT_EQ(context.block_size, 8);

        EXPECT_EQ(context.session_key_installed, 1u);
        // The slot has been taken out of the table by the time both digests are recorded.
        EXPECT_EQ(table.Count(), 0u);
        // The number 0xABCDEF ends up with its lowest byte last in the 16-byte key, so the key is
        // stored high byte first.
        EXPECT_EQ(context.session_keys[0][15], 0xEF);
        const Field client_digest = ReferenceClientDigest(salt);
        EXPECT_EQ(std::vector(context.client_check_digest, context.client_check_digest + 16),
                  std::vector(client_digest.begin(), client_digest.end()));
    }
}

}  // namespace
