// The server's half of the key exchange, from the server's own crypto
// library, for tests of the device: its key for SrvMsgA, the opening and
// checking of CliMsgB, and a SrvMsgB the device must accept.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "cryptlib/authenticators.h"
#include "cryptlib/key_exchange.h"
#include "cryptlib/link_keys.h"
#include "cryptlib/packet.h"
#include "cryptlib/record.h"
#include "cryptlib/system_secret.h"
#include "linkwire/client_descriptor.h"
#include "linkwire/server_messages.h"

namespace wyx_test {

// Keeps the server's state across one exchange. MakeKeyPair puts the key into table_ under kKeyId,
// OpenCliMsgB needs that key and fills received_, and BuildSrvMsgB needs both the session key and
// received_, so they must be called in that order.
class ServerSide {
public:
    static constexpr uint32_t kKeyId = 4711;

    ServerSide() { cryptlib::DeriveSystemSecret({}); }

    // A fresh key pair; the request holds its public half.
    const cryptlib::KeyPairRequest& MakeKeyPair() {
        pair_.key_id = kKeyId;
        pair_.bit_count = 1024;
        // Helpers that return a value use EXPECT, since the ASSERT macros return without one and
        // do not compile here.
        EXPECT_EQ(cryptlib::GenerateKeyPair(table_, pair_), cryptlib::kCryptSuccess);
        return pair_;
    }

    // SrvMsgA's body with the key of MakeKeyPair.
    std::vector<uint8_t> SrvMsgABody() const {
        // The builder works on a whole message, so room for the slot header is set aside first and
        // cut off again on return.
        std::vector<uint8_t> message(linkwire::kSlotHeaderSize + linkwire::kSrvMsgABodySize);
        linkwire::BuildSrvMsgAKey(message, pair_.public_exponent, std::span(pair_.modulus).first(pair_.modulus_length));
        return {message.begin() + linkwire::kSlotHeaderSize, message.end()};
    }

    // CliMsgB as sent (header included): the session key, the sections, the serial.
    cryptlib::CryptStatus OpenCliMsgB(std::span<const uint8_t> message) {
        // Skips the slot header and the 4-byte command word; what remains is the descriptor.
        const auto body = message.subspan(linkwire::kSlotHeaderSize + 4);
        EXPECT_TRUE(linkwire::ReadClientDescriptor(body, received_));
        EXPECT_GE(received_.key_bits, 128u);
        EXPECT_LE(received_.key_bits, 1024u);
        cryptlib::SessionKeyRequest key;
        key.key_id = kKeyId;
        key.bit_count = received_.key_bits;
        key.key_block = linkwire::GetKeyBlock(received_);
        // The session key has to be set before the sections can be opened, because ProtectRecord
        // finds it through the same key id.
        EXPECT_EQ(cryptlib::SetSessionKey(table_, key), cryptlib::kCryptSuccess);

        // The protected sections are scattered over the descriptor but enciphered as one run, so
        // they are gathered into one buffer, opened in place and written back.
        std::vector<uint8_t> sections(linkwire::ProtectedSize(received_));
        linkwire::GatherProtectedSections(received_, sections);
        cryptlib::RecordRequest record;
        record.key_id = kKeyId;
        record.flags = cryptlib::kRecordUnprotect | cryptlib::kRecordCheck;
        std::copy_n(received_.section_digest, 16, record.check);
        record.data = sections;
        const auto status = cryptlib::ProtectRecord(table_, record);
        linkwire::ScatterProtectedSections(received_, sections);
        // The serial lies in a protected section, so it can be unscrambled only after the opened
        // sections are back in place. This happens on a failed check too, so received_ should be
        // relied on only when the status is success.
        linkwire::ScrambleSerial(received_);
        return status;
    }

    // SrvMsgB's body: tag, flags, channel echo, authenticator, then the record;
    // also checks the device's check value as the server does.
    cryptlib::CryptStatus BuildSrvMsgB() {
        // Starts from zeros, so fields not written below are zero. The vector object stays the
        // same, and references to it from Description remain valid.
        description_.assign(linkwire::kServerDescriptionSize, 0);
        linkwire::PutU32(description_, 0, linkwire::kCmdSrvMsgB);
        linkwire::PutBytes(description_, linkwire::kServerTagOffset, linkwire::kServerTag);
        linkwire::PutU16(description_, linkwire::kEncryptionFlagOffset, 1);
        linkwire::PutU16(description_, linkwire::kServerVersionOffset, linkwire::kServerVersionA);
        linkwire::PutU16(description_, linkwire::kServerVersionOffset + 2, linkwire::kServerVersionB);
        linkwire::PutBytes(description_, linkwire::kChannelEchoOffset,
                           linkwire::RecordBytes(received_).subspan(linkwire::kDescriptorChannelEchoOffset,
                                                                    linkwire::kChannelEchoSize));
        // The authenticator covers the eight tag bytes at 4 to 11 and the two reserved bytes at 18
        // and 19. These are views into description_, so it has to be made and recorded while the
        // bytes are still plain, before ProtectRecord enciphers them.
        const auto field = std::span(description_).subspan<linkwire::kAuthenticatorOffset, 16>();
        const auto tag_bytes = std::span<const uint8_t>(description_).subspan<4, 8>();
        const auto reserved = std::span<const uint8_t>(description_).subspan<18, 2>();
        cryptlib::MakeServerAuthenticator(field, tag_bytes, reserved);
        cryptlib::RecordServerAuthenticator(context_, field, tag_bytes, reserved);
        cryptlib::RecordRequest record;
        record.key_id = kKeyId;
        record.flags = cryptlib::kRecordProtect;
        // The command word in the first 4 bytes stays readable; everything after it is protected.
        record.data = std::span(description_).subspan(4);
        EXPECT_EQ(cryptlib::ProtectRecord(table_, record), cryptlib::kCryptSuccess);

        const auto bytes = linkwire::RecordBytes(received_);
        const auto check = std::span<const uint8_t, 16>(received_.check_value, 16);
        // The check value is verified over the descriptor as received: 128 bytes from 344 and 4
        // bytes from 480. Its digest is also recorded in context_, as one of the inputs to the
        // packet key.
        const auto credentials = bytes.subspan<344, 128>();
        const auto depth = bytes.subspan<480, 4>();
        cryptlib::RecordClientCheckValue(table_, context_, check, credentials, depth, kKeyId);
        // The returned status speaks for the device's check value alone. A failure to protect the
        // record shows up through the EXPECT above.
        return cryptlib::VerifyClientCheckValue(check, credentials, depth);
    }

    const linkwire::ClientDescriptor& Received() const { return received_; }
    const std::vector<uint8_t>& Description() const { return description_; }
    std::vector<uint8_t>& Description() { return description_; }
    cryptlib::CryptDataContext& Context() { return context_; }

private:
    cryptlib::KeyPairTable table_;
    cryptlib::KeyPairRequest pair_;
    cryptlib::CryptDataContext context_;
    linkwire::ClientDescriptor received_{};
    std::vector<uint8_t> description_;
};

}  // namespace wyx_test
