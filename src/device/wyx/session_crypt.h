// The access device's half of the link's session cryptography: it draws the
// session key and sends it under the server's RSA key, completes and
// enciphers its client descriptor, checks the server description and
// protects and unprotects data-slot bodies.
#pragma once

#include "dev_rc5.h"

#include "linkwire/client_descriptor.h"
#include "linkwire/server_messages.h"

#include <cstddef>
#include <cstdint>

namespace wyx {

constexpr std::size_t kMaxKeyWords = 128;
constexpr std::size_t kMaxKeyBytes = 512;
constexpr uint32_t kMaxPublicExponent = 20;
constexpr std::size_t kPowerDigits = 160;  // 2560 bits hold K^e for e <= 20

struct SessionCryptState {
    uint8_t session_key[16];
    uint8_t index0_key[16];
    uint8_t packet_key[16];
    uint8_t record_key[16];
    uint8_t public_modulus[kMaxKeyBytes];  // big-endian, as received
    uint32_t key_words;
    uint32_t public_exponent;
    uint8_t remainder[kMaxKeyBytes];          // least significant byte first
    uint8_t key_as_number[16];                // K, least significant byte first
    uint8_t modulus_as_number[kMaxKeyBytes];  // least significant byte first
    uint8_t key_block[kMaxKeyBytes];          // big-endian
    uint16_t power[kPowerDigits];             // least significant digit first
    dev_rc5_table rc5[4];                     // per cipher index
    uint8_t server_digest[16];                // D_A
    uint8_t client_digest[16];                // D_C
};
static_assert(sizeof(SessionCryptState) == 3528);
static_assert(offsetof(SessionCryptState, public_modulus) == 64);
static_assert(offsetof(SessionCryptState, key_words) == 576);
static_assert(offsetof(SessionCryptState, remainder) == 584);
static_assert(offsetof(SessionCryptState, key_as_number) == 1096);
static_assert(offsetof(SessionCryptState, modulus_as_number) == 1112);
static_assert(offsetof(SessionCryptState, key_block) == 1624);
static_assert(offsetof(SessionCryptState, power) == 2136);
static_assert(offsetof(SessionCryptState, rc5) == 2456);
static_assert(offsetof(SessionCryptState, server_digest) == 3496);
static_assert(offsetof(SessionCryptState, client_digest) == 3512);

// The system secret the device shares with its servers; the built-in default
// until the device configuration sets another.
void set_device_system_secret(const uint8_t secret[16]);

// Run once the server's key is in the state (public_modulus, key_words,
// public_exponent): draws K, prepares the index-0 and record keys and the
// key block. -1 for a key of 0 or more than 128 words or an exponent outside
// 1..20.
int init_session_crypt(SessionCryptState& state);

// Fills the descriptor's check value under a fresh random salt; -1, with
// the check value untouched, when no random salt can be drawn: a fixed salt
// would make the check value replayable.
[[nodiscard]] int make_check_value(linkwire::ClientDescriptor& descriptor, SessionCryptState& state);
void put_key_block(linkwire::ClientDescriptor& descriptor, const SessionCryptState& state);
int encrypt_desc_sections(linkwire::ClientDescriptor& descriptor, const SessionCryptState& state);

// Both take the server description's body from its command word on.
int decrypt_server_desc(uint8_t description[linkwire::kServerDescriptionSize], const SessionCryptState& state);
int check_server_hash(const uint8_t description[linkwire::kServerDescriptionSize], SessionCryptState& state);

void derive_packet_keys(SessionCryptState& state);

// Index-0 protection of an outgoing body, chained to the first block. out
// must hold length + 9 bytes; -1 when it does not.
int protect_packet0(const SessionCryptState& state, const uint8_t* payload, std::size_t length, uint8_t* out,
                    std::size_t out_capacity, std::size_t& out_length);

// Unprotects a body from the server in place; the payload is reported as an
// offset and a length inside the body.
int unprotect_packet(const SessionCryptState& state, uint8_t* body, std::size_t length, std::size_t& data_offset,
                     std::size_t& data_length, unsigned cipher_index);

// Wipes every key and table of the state when the connection ends.
void end_session_crypt(SessionCryptState& state);

}  // namespace wyx
