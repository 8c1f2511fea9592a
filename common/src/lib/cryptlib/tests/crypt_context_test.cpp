/*
 * Follows a connection's crypt context from construction through key lookup to release. New
 * contexts offer one zeroed session key, lookups are bounded by the key count and run under a lock
 * whose depth must return to zero, and release clears keys, digests, counts and flags. One release
 * case first generates a key pair and installs it, so that a context owning a pair is covered too.
 */
#include "cryptlib/crypt_context.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace cryptlib;

// Taking the array by reference keeps its size in the type, so the loop covers the whole array and
// not just a pointer's first byte.
template <std::size_t N>
bool AllZero(const uint8_t (&bytes)[N]) {
    for (uint8_t b : bytes) {
        if (b != 0) return false;
    }
    return true;
}

TEST(CryptDataContextTest, StartsWithOneEmptyKeyAndNoFlags) {
    CryptDataContext context;
    EXPECT_EQ(context.key_count, 1);
    EXPECT_EQ(context.key_pair, nullptr);
    EXPECT_NE(context.key_mutex, nullptr);
    EXPECT_EQ(context.session_key_installed, 0u);
    EXPECT_EQ(context.packet_protection_enabled, 0u);
    EXPECT_EQ(context.block_size, 0);
    // The first byte starts at 1 so that the zero found later must have been written by the
    // lookup.
    uint8_t out[16] = {1};
    EXPECT_EQ(GetSessionKey(context, 0, out), 1);
    EXPECT_EQ(out[0], 0);
}

TEST(CryptDataContextTest, OnlyEntriesBelowTheKeyCountAreHandedOut) {
    CryptDataContext context;
    context.session_keys[0][0] = 0xAB;
    context.session_keys[1][0] = 0xCD;
    uint8_t out[16] = {};
    EXPECT_EQ(GetSessionKey(context, 0, out), 1);
    EXPECT_EQ(out[0], 0xAB);
    out[0] = 0;
    // Entry 1 does hold bytes, but with a key count of 1 it is out of bounds; the refused calls
    // must leave the output untouched as well.
    EXPECT_EQ(GetSessionKey(context, 1, out), 0);
    EXPECT_EQ(GetSessionKey(context, -1, out), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(context.lock_depth, 0u);
    EXPECT_NE(context.lock_file, nullptr);
}

// The receive thread and the send loop read the key side by side; the lock
// bookkeeping must come back to zero (each reader counts under the lock).
TEST(CryptDataContextTest, ConcurrentReadersSeeTheSameKey) {
    CryptDataContext context;
    for (int i = 0; i < 16; ++i) context.session_keys[0][i] = uint8_t(i + 1);
    auto reader = [&context] {
        for (int i = 0; i < 200000; ++i) {
            uint8_t out[16];
            ASSERT_EQ(GetSessionKey(context, 0, out), 1);
            ASSERT_EQ(out[15], 16);
        }
    };
    std::thread a(reader), b(reader);
    a.join();
    b.join();
    // Read only after both threads have joined. A count changed outside the lock could lose an
    // update and end up nonzero.
    EXPECT_EQ(context.lock_depth, 0u);
}

TEST(CryptDataContextTest, DestroyWipesEverythingWithOrWithoutAKey) {
    for (bool with_key : {false, true}) {
        CryptDataContext context;
        if (with_key) {
            KeyPairTable table;
            KeyPairRequest pair;
            pair.key_id = 3;
            pair.bit_count = 64;
            ASSERT_EQ(GenerateKeyPair(table, pair), kCryptSuccess);
            // No session key was set for this pair, and installing it still succeeds.
            ASSERT_EQ(InstallSessionKey(table, context, 3), kCryptSuccess);
        }
        // Written after the install, which fills this same entry and would overwrite the value.
        // The wipe then has something nonzero to clear.
        context.session_keys[0][3] = 0x77;
        context.server_authenticator_digest[0] = 1;
        context.client_check_digest[0] = 2;
        context.packet_protection_enabled = 1;
        context.block_size = 8;
        DestroyCryptDataContext(context);
        EXPECT_EQ(context.key_pair, nullptr);
        EXPECT_EQ(context.key_mutex, nullptr);
        EXPECT_EQ(context.key_count, 0);
        EXPECT_EQ(context.block_size, 0);
        EXPECT_EQ(context.packet_protection_enabled, 0u);
        EXPECT_EQ(context.session_key_installed, 0u);
        for (const auto& key : context.session_keys) EXPECT_TRUE(AllZero(key));
        EXPECT_TRUE(AllZero(context.server_authenticator_digest));
        EXPECT_TRUE(AllZero(context.client_check_digest));
        uint8_t out[16];
        // The key count is now 0, so even index 0 is refused.
        EXPECT_EQ(GetSessionKey(context, 0, out), 0);
        DestroyCryptDataContext(context);  // a second release is harmless
    }
}

}  // namespace
