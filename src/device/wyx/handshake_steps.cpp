/*
 * Runs the device's side of the key exchange as three steps over one SessionCryptState. Taking the
 * server key fills in the modulus and draws the session key, building the client message leaves
 * the client digest in the state, and accepting the server description adds the server digest. The
 * packet keys are derived from all of these, so the steps must run in that order on the same
 * state.
 */
#include "handshake_steps.h"

#include <algorithm>

#include "linkwire/handshake_messages.h"
#include "linkwire/server_messages.h"

namespace wyx {

bool accept_server_key(SessionCryptState& state, std::span<const uint8_t> body) {
    if (body.size() != linkwire::kSrvMsgABodySize) return false;
    const uint32_t words = body[linkwire::kSrvMsgAKeyWordsOffset];
    const uint32_t exponent = body[linkwire::kSrvMsgAExponentOffset];
    // Checked before the copy, so the byte count from the message cannot run past the modulus
    // field.
    if (words == 0 || words * 4 > linkwire::kSrvMsgAMaxModulus) return false;
    state.key_words = words;
    state.public_exponent = exponent;
    std::copy_n(body.begin() + linkwire::kSrvMsgAModulusOffset, words * 4, state.public_modulus);
    return init_session_crypt(state) == 0;
}

std::optional<std::vector<uint8_t>> build_encrypted_cli_msg_b(const linkwire::ClientDescriptorProfile& profile,
                                                              SessionCryptState& state) {
    linkwire::ClientDescriptor descriptor = linkwire::InitClientDescriptor(profile);
    linkwire::WriteCapabilityWords(descriptor, profile);
    // The check value hashes the descriptor as it stands here. Encryption must stay last, because
    // it digests and enciphers the protected sections with whatever the earlier steps wrote.
    if (make_check_value(descriptor, state) != 0) return std::nullopt;
    put_key_block(descriptor, state);
    if (encrypt_desc_sections(descriptor, state) != 0) return std::nullopt;
    return linkwire::BuildCliMsgB(descriptor);
}

ServerDescriptionCheck accept_server_description(SessionCryptState& state, std::span<const uint8_t> body,
                                                 std::vector<uint8_t>* plain) {
    if (body.size() != linkwire::kServerDescriptionSize) return ServerDescriptionCheck::kWrongSize;
    std::vector<uint8_t> copy(body.begin(), body.end());
    if (decrypt_server_desc(copy.data(), state) != 0) return ServerDescriptionCheck::kUndecryptable;
    if (check_server_hash(copy.data(), state) != 0) return ServerDescriptionCheck::kWrongHash;
    // Needs the server digest that check_server_hash has just stored, so it cannot move above that
    // check.
    derive_packet_keys(state);
    if (plain) *plain = std::move(copy);
    return ServerDescriptionCheck::kAccepted;
}

}  // namespace wyx
