// The device's handshake steps over the session cryptography, shared by wyx
// and the device test client: taking the server's key from SrvMsgA, building
// the enciphered CliMsgB, and accepting the server description of SrvMsgB.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "linkwire/client_descriptor_builder.h"
#include "session_crypt.h"

namespace wyx {

// SrvMsgA's body (from its command word): exactly 160 bytes, a key that lies
// inside the message and an exponent of 1 to 20. Sets up the session key.
bool accept_server_key(SessionCryptState& state, std::span<const uint8_t> body);

// The descriptor of `profile`, completed with the key exchange's results and
// enciphered, framed as CliMsgB; empty when the encryption fails.
std::optional<std::vector<uint8_t>> build_encrypted_cli_msg_b(const linkwire::ClientDescriptorProfile& profile,
                                                              SessionCryptState& state);

enum class ServerDescriptionCheck { kAccepted, kWrongSize, kUndecryptable, kWrongHash };

// SrvMsgB's body (from its command word): deciphers a copy, checks its
// authenticator and prepares the packet keys. `plain` receives the deciphered
// description when given.
ServerDescriptionCheck accept_server_description(SessionCryptState& state, std::span<const uint8_t> body,
                                                 std::vector<uint8_t>* plain = nullptr);

}  // namespace wyx
