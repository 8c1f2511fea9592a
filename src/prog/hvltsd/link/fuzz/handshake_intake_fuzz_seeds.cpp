// Writes well-formed device messages as starting inputs for the handshake
// intake's fuzz target (first byte: the entry).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cryptlib/key_exchange.h"
#include "linkwire/client_descriptor_builder.h"
#include "linkwire/handshake_messages.h"
#include "session_crypt.h"

namespace {

// CliMsgB's body as the device builds it against some server key.
std::vector<uint8_t> CliMsgBBody(bool optional_blocks) {
    // This pair lives in its own table and is not the one the fuzz target generates for itself.
    cryptlib::KeyPairTable table;
    cryptlib::KeyPairRequest pair;
    pair.key_id = 1;
    pair.bit_count = 1024;
    cryptlib::GenerateKeyPair(table, pair);
    wyx::SessionCryptState state{};
    // The key size is counted in 32-bit words here: a modulus of 128 bytes gives 32.
    state.key_words = pair.modulus_length / 4;
    state.public_exponent = pair.public_exponent;
    std::copy_n(pair.modulus.begin(), pair.modulus_length, state.public_modulus);
    wyx::init_session_crypt(state);
    linkwire::ClientDescriptorProfile profile;
    profile.serial = "0001234";
    profile.width = 1024;
    profile.height = 768;
    profile.optional_blocks_announced = optional_blocks;
    profile.block_b = u"b";
    auto descriptor = linkwire::InitClientDescriptor(profile);
    linkwire::WriteCapabilityWords(descriptor, profile);
    // The order matters: the server tests the check value against the credentials after it has
    // unprotected them, so the value is made while they are still plain, and the sections are
    // encrypted last.
    wyx::make_check_value(descriptor, state);
    wyx::put_key_block(descriptor, state);
    wyx::encrypt_desc_sections(descriptor, state);
    auto message = linkwire::BuildCliMsgB(descriptor);
    return {message.begin() + linkwire::kSlotHeaderSize, message.end()};
}

// The message must hold at least a slot header, because the start is moved past it without a test.
// The parsers take bodies that begin with the command word.
std::vector<uint8_t> BodyOf(const std::vector<uint8_t>& message) {
    return {message.begin() + linkwire::kSlotHeaderSize, message.end()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    linkwire::PropertyRecord request{};
    request.property_id = linkwire::kPropertyMacAddress;
    request.value = 12;
    // The result is dereferenced in the seed table, so the request has to be one that gets an
    // answer.
    auto reply = linkwire::AnswerPropertyRequest(linkwire::kCmdHandshakePropertyRequest, request,
                                                 linkwire::MacAddress{1, 2, 3, 4, 5, 6});
    auto plain_descriptor = linkwire::InitClientDescriptor({});
    // The plain form is the command word followed by the descriptor from byte 4, which is where
    // ParseCliMsgA takes it up.
    std::vector<uint8_t> plain_climsg_a(4 + linkwire::kClientDescriptorBaseSize);
    linkwire::PutU32(plain_climsg_a, 0, linkwire::kCmdCliMsgA);
    linkwire::PutBytes(plain_climsg_a, 4, linkwire::RecordBytes(plain_descriptor).first(1540));
    auto plain_stream = linkwire::FrameControlMessage(plain_climsg_a);
    auto climsg_b = linkwire::BuildCliMsgB(plain_descriptor);
    // Both messages keep their slot headers here, since this seed is read from a socket. With
    // flags that select no encryption, the handshake answers the first message and refuses the
    // second in ParseCliMsgB.
    plain_stream.insert(plain_stream.end(), climsg_b.begin(), climsg_b.end());

    // The target uses the low two bits as the entry. Bit 2 turns on key derivation for entry 1,
    // and these seeds leave it clear.
    const struct {
        const char* name;
        uint8_t entry;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"climsg_a", 0, BodyOf(linkwire::BuildCliMsgA())},
        {"climsg_a_plain", 0, plain_climsg_a},
        {"climsg_b_base", 1, CliMsgBBody(false)},
        {"climsg_b_full", 1, CliMsgBBody(true)},
        {"property_reply", 2, linkwire::PlainPropertyReplyBody(*reply)},
        {"plain_stream", 3, plain_stream},
    };
    for (const auto& seed : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
        out.put(static_cast<char>(seed.entry));
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    }
    return 0;
}
