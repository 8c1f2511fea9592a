// A whole key exchange between the device's code and the server's, in
// memory: CliMsgB built, enciphered and sent by the device is opened and
// verified by the server; the server's description passes the device's
// checks; then data-slot packets travel both ways.
#include "session_crypt.h"

#include "server_side.h"

#include "cryptlib/authenticators.h"
#include "cryptlib/link_keys.h"
#include "cryptlib/packet.h"
#include "cryptlib/record.h"
#include "cryptlib/system_secret.h"
#include "linkwire/client_descriptor_builder.h"
#include "linkwire/handshake_messages.h"
#include "linkwire/link_secrets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace linkwire;

// The plain values the server should recover. The flag switches the optional blocks on, which
// changes the descriptor's size on the wire; channel 4 is the one channel given protection here,
// in both directions.
ClientDescriptorProfile Profile(bool optional_blocks) {
    ClientDescriptorProfile p;
    p.serial = "HV-SERIAL-0042";
    p.user_name = u"operator";
    p.password = u"pa55word";
    p.logon_mode = 1;
    p.width = 1280;
    p.height = 1024;
    p.depth = 24;
    p.video_modes = {{1280, 1024}};
    p.usb_enabled = true;
    p.optional_blocks_announced = optional_blocks;
    p.block_a = u"server.example";
    p.block_b = u"profile";
    p.channels[4].send_protected = p.channels[4].receive_protected = true;
    p.channels[4].cipher_index = 3;
    return p;
}

// Holds both ends of one exchange. The steps depend on each other: the server makes its key, the
// device sends CliMsgB, the server opens it and builds SrvMsgB, and only then can the device
// derive its packet keys. Tests that alter something run these steps by hand so they can cut in
// between.
class HandshakeTest : public ::testing::TestWithParam<bool> {
protected:
    // The device's secret is set through a free function, outside any session state, so it is
    // installed again before each test; WrongSecretFailsBothChecks replaces it.
    void SetUp() override { wyx::set_device_system_secret(kDefaultSystemSecret.data()); }

    // Server: SrvMsgA's key; device: its key block, check value and sections.
    std::vector<uint8_t> DeviceSendsCliMsgB() {
        const auto& pair = server_.MakeKeyPair();
        // The device counts its modulus in 32-bit words: the 1024-bit key has 128 bytes, hence 32
        // words.
        device_.key_words = pair.modulus_length / 4;
        device_.public_exponent = pair.public_exponent;
        std::memcpy(device_.public_modulus, pair.modulus.data(), pair.modulus_length);
        // Needs the public key fields filled in first, because it makes the session key and raises
        // it to the key block under that modulus.
        EXPECT_EQ(wyx::init_session_crypt(device_), 0);

        const auto profile = Profile(GetParam());
        descriptor_ = InitClientDescriptor(profile);
        WriteCapabilityWords(descriptor_, profile);
        // The work is done on a copy, so descriptor_ keeps the plain contents for comparison with
        // what the server receives.
        ClientDescriptor sent = descriptor_;
        // The check value lies inside a protected section, so it has to be written before the
        // sections are enciphered.
        EXPECT_EQ(wyx::make_check_value(sent, device_), 0);
        wyx::put_key_block(sent, device_);
        EXPECT_EQ(wyx::encrypt_desc_sections(sent, device_), 0);
        return BuildCliMsgB(sent);
    }

    int DeviceAcceptsSrvMsgB() {
        // The hash is checked over the deciphered description, so decryption comes first. Packet
        // keys are derived only when both steps succeed; on -1 the device keeps none from this
        // exchange.
        if (wyx::decrypt_server_desc(description_.data(), device_) != 0) return -1;
        if (wyx::check_server_hash(description_.data(), device_) != 0) return -1;
        wyx::derive_packet_keys(device_);
        return 0;
    }

    void CompleteHandshake() {
        ASSERT_EQ(server_.OpenCliMsgB(DeviceSendsCliMsgB()), cryptlib::kCryptSuccess);
        ASSERT_EQ(server_.BuildSrvMsgB(), cryptlib::kCryptSuccess);
        ASSERT_EQ(DeviceAcceptsSrvMsgB(), 0);
    }

    // The three references below are bound to objects inside server_, so it must stay declared
    // before them: members are initialised in declaration order.
    wyx_test::ServerSide server_;
    cryptlib::CryptDataContext& context_ = server_.Context();
    const ClientDescriptor& received_ = server_.Received();
    std::vector<uint8_t>& description_ = server_.Description();
    wyx::SessionCryptState device_{};
    ClientDescriptor descriptor_{};
};

TEST_P(HandshakeTest, BothSidesEndWithTheSameKeysAndDescriptor) {
    CompleteHandshake();
    EXPECT_EQ(std::vector(context_.session_keys[0], context_.session_keys[0] + 16),
              std::vector(device_.session_key, device_.session_key + 16));
    EXPECT_EQ(context_.packet_protection_enabled, 1u);
    EXPECT_EQ(received_.key_bits, 1024u);
    // The optional blocks add 1104 bytes to the 1540 of the base descriptor.
    EXPECT_EQ(WireSize(received_), GetParam() ? 2644u : 1540u);
    // Everything the device meant to say arrives, the serial unscrambled.
    const auto sent = RecordBytes(descriptor_);
    const auto got = RecordBytes(received_);
    // Two ranges inside the sections are expected to differ from descriptor_: the check value was
    // written into the copy only, and the serial is compared as text after the loop.
    for (const auto& section : kProtectedSections) {
        for (std::size_t i = section.begin; i < section.end; ++i) {
            if (i >= 1416 && i < 1432) continue;  // the check value the device added
            if (i >= 1452 && i < 1484) continue;  // the serial, scrambled on the wire
            ASSERT_EQ(got[i], sent[i]) << i;
        }
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(received_.serial)), "HV-SERIAL-0042");
    // The device reads the channel echo the server put into its description.
    uint16_t echoed_count = 0;
    ASSERT_TRUE(GetU16(description_, 28, echoed_count));
    EXPECT_EQ(echoed_count, 5);
    // The server's packet key is worked out here from its session key and the digests it recorded
    // for both sides' check values, so a match proves that all three inputs agree, not only the
    // session key.
    const auto packet_key = cryptlib::PacketKey(cryptlib::LinkKeyView(context_.session_keys[0]),
                                                cryptlib::LinkKeyView(context_.server_authenticator_digest),
                                                cryptlib::LinkKeyView(context_.client_check_digest));
    EXPECT_EQ(std::vector(packet_key.begin(), packet_key.end()),
              std::vector(device_.packet_key, device_.packet_key + 16));

    wyx::end_session_crypt(device_);
    // The whole object is looked at byte by byte, so a key field added later without being cleared
    // would make this fail.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&device_);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(device_), [](uint8_t b) { return b == 0; }));
}

TEST_P(HandshakeTest, ServerPacketsReachTheDeviceForEveryIndex) {
    CompleteHandshake();
    for (unsigned index = 0; index <= 3; ++index) {
        // The lengths sit on and beside the 8-byte block limits, and 65536 is the first that no
        // longer fits in 16 bits.
        for (std::size_t len : {1u, 7u, 8u, 15u, 16u, 17u, 100u, 1500u, 65536u}) {
            std::vector<uint8_t> payload(len);
            // Neighbouring bytes differ by 3 and the start depends on the index, so a payload
            // returned at a shifted offset or from another round does not compare equal.
            for (std::size_t i = 0; i < len; ++i) payload[i] = uint8_t(i * 3 + index);
            const uint32_t overhead = cryptlib::PacketOverhead(context_, len, index);
            std::vector<uint8_t> body(overhead + len);
            ASSERT_EQ(cryptlib::ProtectPacket(context_, body, payload, overhead, index), 0u);
            // The packet is opened in place; offset and length then tell where the payload lies
            // within body.
            std::size_t offset = 0, length = 0;
            ASSERT_EQ(wyx::unprotect_packet(device_, body.data(), body.size(), offset, length, index), 0)
                << index << " " << len;
            ASSERT_EQ(length, len);
            ASSERT_TRUE(std::equal(payload.begin(), payload.end(), body.begin() + offset));
        }
    }
}

TEST_P(HandshakeTest, DevicePacketsReachTheServer) {
    CompleteHandshake();
    struct Row {
        std::size_t len, body;
    };
    // The body is the first multiple of 8 above the payload length plus one. A payload of 8 gives
    // 9 and so 16; a payload of 7 gives exactly 8 and still moves on to 16, which is the largest
    // growth, 9 bytes, and the reason for the buffer size below.
    for (const Row& row : {Row{7, 16}, Row{0, 8}, Row{8, 16}, Row{1, 8}, Row{1000, 1008}}) {
        std::vector<uint8_t> payload(row.len, 0x3C);
        std::vector<uint8_t> body(row.len + 9);
        std::size_t body_length = 0;
        ASSERT_EQ(wyx::protect_packet0(device_, payload.data(), row.len, body.data(), body.size(), body_length), 0);
        ASSERT_EQ(body_length, row.body);
        // Goes in as the body's length and comes back as the payload's; the payload itself then
        // starts at the front of body.
        int32_t length = int32_t(body_length);
        ASSERT_EQ(cryptlib::UnprotectPacket(context_, body, length, 0), 0u) << row.len;
        ASSERT_EQ(length, int32_t(row.len));
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), body.begin()));
    }
}

// The two directions differ here: the server accepts an empty index 0 body from the device, as the
// row {0, 8} above shows, while the device refuses one from the server.
TEST_P(HandshakeTest, DeviceRefusesAnEmptyIndex0Body) {
    CompleteHandshake();
    std::vector<uint8_t> body(8);
    ASSERT_EQ(cryptlib::ProtectPacket(context_, body, {}, 8, 0), 0u);  // count byte 7, no payload
    std::size_t offset = 0, length = 0;
    EXPECT_EQ(wyx::unprotect_packet(device_, body.data(), body.size(), offset, length, 0), -1);
}

TEST_P(HandshakeTest, AlteredCheckBytesAreRefusedByTheDevice) {
    CompleteHandshake();
    for (unsigned index = 1; index <= 3; ++index) {
        const std::vector<uint8_t> payload(40, 0x11);
        const uint32_t overhead = cryptlib::PacketOverhead(context_, payload.size(), index);
        std::vector<uint8_t> body(overhead + payload.size());
        ASSERT_EQ(cryptlib::ProtectPacket(context_, body, payload, overhead, index), 0u);
        // One flipped bit is enough for refusal. The packet is otherwise exactly what the server
        // produced, so the changed byte is the sole cause.
        body[1] ^= 0x01;
        std::size_t offset = 0, length = 0;
        EXPECT_EQ(wyx::unprotect_packet(device_, body.data(), body.size(), offset, length, index), -1);
    }
}

TEST_P(HandshakeTest, AlteredSectionByteFailsTheServersDigest) {
    auto message = DeviceSendsCliMsgB();
    // The offsets skip the slot header and the 4-byte command word, so byte 400 of the descriptor
    // is changed. The key block is untouched and the session key still opens; the failure comes
    // from the section digest.
    message[kSlotHeaderSize + 4 + 400] ^= 0x10;  // inside the first protected section
    EXPECT_EQ(server_.OpenCliMsgB(message), cryptlib::kCryptFailure);
}

TEST_P(HandshakeTest, AlteredTagFailsTheDevicesCheck) {
    ASSERT_EQ(server_.OpenCliMsgB(DeviceSendsCliMsgB()), cryptlib::kCryptSuccess);
    ASSERT_EQ(server_.BuildSrvMsgB(), cryptlib::kCryptSuccess);
    ASSERT_EQ(wyx::decrypt_server_desc(description_.data(), device_), 0);
    // Byte 5 is the second of the eight tag bytes that start at offset 4. It is changed after
    // decryption, so exactly one plain bit differs and the hash check alone has to notice.
    description_[5] ^= 0x01;
    EXPECT_EQ(wyx::check_server_hash(description_.data(), device_), -1);
}

TEST_P(HandshakeTest, WrongSecretFailsBothChecks) {
    const uint8_t other[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    wyx::set_device_system_secret(other);
    // Opening still succeeds, because the section digest does not depend on the system secret; the
    // mismatch shows only in the check values.
    ASSERT_EQ(server_.OpenCliMsgB(DeviceSendsCliMsgB()), cryptlib::kCryptSuccess);
    cryptlib::SetCheckValueMarker(std::nullopt);
    // BuildSrvMsgB finishes the description before it verifies the device's check value, so the
    // device still has a complete message to refuse below.
    EXPECT_EQ(server_.BuildSrvMsgB(), cryptlib::kCryptFailure);
    // The marker is set through a free function and would outlast this test, so it is put back
    // before anything else runs.
    cryptlib::SetCheckValueMarker(kCheckValueMarker);
    EXPECT_EQ(DeviceAcceptsSrvMsgB(), -1);
}

// Each test of the suite runs twice, without and with the optional blocks.
INSTANTIATE_TEST_SUITE_P(Descriptors, HandshakeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithOptionalBlocks" : "Base"; });

}  // namespace
