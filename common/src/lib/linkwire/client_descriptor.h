// The access device's descriptors: the 24-byte simple descriptor of its first
// message and the 2644-byte client descriptor (screen, channels, credentials,
// capabilities, key block, serial number) of its second. Shared by the device
// that writes them and the server that reads them.
#pragma once

#include "cellstream/encoder_caps.h"
#include "linkwire/byte_io.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace linkwire {

constexpr char kDescriptorMagic[8] = {'K', 'E', 'L', 'D', '4', '3', '0', '0'};
constexpr uint16_t kDescriptorVersion = 6;

// ---- Simple descriptor -------------------------------------------------

// Bit 2 asks for the encrypted handshake; bit 3 (key derivation) is never set
// by the device.
constexpr uint16_t kSimpleDescriptorFlags = 4;

struct SimpleClientDescriptor {
    char magic[8];
    uint16_t flags;
    uint16_t version;
    uint8_t reserved[12];
};
static_assert(sizeof(SimpleClientDescriptor) == 24);
static_assert(offsetof(SimpleClientDescriptor, flags) == 8);
static_assert(offsetof(SimpleClientDescriptor, version) == 10);
static_assert(offsetof(SimpleClientDescriptor, reserved) == 12);

// ---- Channel list ------------------------------------------------------

struct ChannelEntry {
    char name[8];     // blank-padded, no terminator
    uint8_t present;  // always 1
    uint8_t reserved;
    uint16_t version_high;
    uint16_t version_low;
    uint16_t mode_word;
};
static_assert(sizeof(ChannelEntry) == 16);
static_assert(offsetof(ChannelEntry, present) == 8);
static_assert(offsetof(ChannelEntry, version_high) == 10);
static_assert(offsetof(ChannelEntry, version_low) == 12);
static_assert(offsetof(ChannelEntry, mode_word) == 14);

constexpr std::size_t kMaxChannels = 20;
constexpr std::size_t kDeviceChannelSlots = 5;  // slots 0..3, plus 4 with USB
constexpr std::size_t kUsbChannelSlot = 4;
// Channel names by slot, in the device's fixed order.
constexpr const char* kDeviceChannelNames[kDeviceChannelSlots] = {"HTSAUDIO", "MRVCARD ", "VIRTHID ", "HTSAVST ",
                                                                  "HTSXHCI "};

constexpr uint16_t kModeSendProtected = 0x100;
constexpr uint16_t kModeReceiveProtected = 0x80;
constexpr unsigned kModeCipherIndexShift = 9;
constexpr uint16_t kModeUsbChannel = 0x800;

// Mode word of a channel from its slot settings. The cipher index rides along
// only when the channel is protected in some direction.
constexpr uint16_t ChannelModeWord(bool receive_protected, bool send_protected, unsigned cipher_index,
                                   bool usb_channel) {
    uint16_t word = 0;
    if (send_protected) word |= kModeSendProtected;
    if (receive_protected) word |= kModeReceiveProtected;
    if (receive_protected || send_protected) {
        word |= uint16_t((cipher_index & 3u) << kModeCipherIndexShift);
    }
    if (usb_channel) word |= kModeUsbChannel;
    return word;
}

// ---- Video modes -------------------------------------------------------

constexpr uint32_t kVideoModeMarker = 0x6000;
constexpr uint32_t kVideoModeMarkerWuxga = 0x2000;  // only 1920 x 1200 carries this one

constexpr uint32_t VideoModeWord(uint32_t width, uint32_t height) {
    const uint32_t marker = (width == 1920 && height == 1200) ? kVideoModeMarkerWuxga : kVideoModeMarker;
    return (width << 16) | height | marker;
}

// ---- Client descriptor -------------------------------------------------

constexpr std::size_t kUserNameChars = 32;  // 31 characters and the terminator
constexpr std::size_t kPasswordChars = 30;
constexpr std::size_t kOptionalBlockChars = 260;  // 259 characters and the terminator
constexpr std::size_t kSerialSize = 32;
constexpr std::size_t kSectionDigestSize = 16;
constexpr std::size_t kCheckValueSize = 16;
constexpr std::size_t kKeyBlockSize = 128;
constexpr std::size_t kKeyBlockHeadSize = 20;
constexpr std::size_t kKeyBlockTailSize = kKeyBlockSize - kKeyBlockHeadSize;

struct ClientDescriptor {
    char magic[8];
    uint16_t flags;
    uint16_t version;
    uint8_t reserved0[10];
    uint16_t channel_count;
    ChannelEntry channels[kMaxChannels];
    char16_t user_name[kUserNameChars];
    uint16_t reserved1;
    char16_t password[kPasswordChars];
    uint16_t reserved2;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    // The device's capability record (the cell stream's); the words and the key-block tail that
    // lie inside it are reached through the offsets below.
    uint8_t encoder_caps[kEncoderCapsSize];
    uint32_t key_tag;
    uint32_t key_tag_value;
    uint32_t key_bits;
    uint8_t key_block_head[kKeyBlockHeadSize];
    uint8_t section_digest[kSectionDigestSize];
    uint8_t reserved3[80];
    uint32_t check_tag;
    uint16_t check_word_a;
    uint16_t check_word_b;
    uint8_t check_value[kCheckValueSize];
    uint8_t reserved4[8];
    uint32_t build_words[3];
    uint8_t serial[kSerialSize];
    uint32_t logon_flags;
    uint8_t reserved5[44];
    uint32_t head;
    uint8_t reserved6[4];
    char16_t block_a[kOptionalBlockChars];
    char16_t block_b[kOptionalBlockChars];
    uint8_t reserved7[64];
};
static_assert(sizeof(ClientDescriptor) == 2644);
static_assert(offsetof(ClientDescriptor, flags) == 8);
static_assert(offsetof(ClientDescriptor, version) == 10);
static_assert(offsetof(ClientDescriptor, channel_count) == 22);
static_assert(offsetof(ClientDescriptor, channels) == 24);
static_assert(offsetof(ClientDescriptor, user_name) == 344);
static_assert(offsetof(ClientDescriptor, reserved1) == 408);
static_assert(offsetof(ClientDescriptor, password) == 410);
static_assert(offsetof(ClientDescriptor, reserved2) == 470);
static_assert(offsetof(ClientDescriptor, width) == 472);
static_assert(offsetof(ClientDescriptor, height) == 476);
static_assert(offsetof(ClientDescriptor, depth) == 480);
static_assert(offsetof(ClientDescriptor, encoder_caps) == 484);
static_assert(offsetof(ClientDescriptor, encoder_caps) == kEncoderCapsDescriptorOffset);
static_assert(offsetof(ClientDescriptor, key_tag) == 1280);
static_assert(offsetof(ClientDescriptor, key_tag_value) == 1284);
static_assert(offsetof(ClientDescriptor, key_bits) == 1288);
static_assert(offsetof(ClientDescriptor, key_block_head) == 1292);
static_assert(offsetof(ClientDescriptor, section_digest) == 1312);
static_assert(offsetof(ClientDescriptor, check_tag) == 1408);
static_assert(offsetof(ClientDescriptor, check_word_a) == 1412);
static_assert(offsetof(ClientDescriptor, check_word_b) == 1414);
static_assert(offsetof(ClientDescriptor, check_value) == 1416);
static_assert(offsetof(ClientDescriptor, build_words) == 1440);
static_assert(offsetof(ClientDescriptor, serial) == 1452);
static_assert(offsetof(ClientDescriptor, logon_flags) == 1484);
static_assert(offsetof(ClientDescriptor, head) == 1532);
static_assert(offsetof(ClientDescriptor, block_a) == 1540);
static_assert(offsetof(ClientDescriptor, block_b) == 2060);
static_assert(offsetof(ClientDescriptor, reserved7) == 2580);

constexpr std::size_t kClientDescriptorSize = sizeof(ClientDescriptor);
constexpr std::size_t kClientDescriptorBaseSize = offsetof(ClientDescriptor, block_a);
static_assert(kClientDescriptorBaseSize == 1540);

constexpr uint16_t kDescriptorFlagsBase = 1;
constexpr uint16_t kDescriptorFlagOptionalBlocks = 2;

// Descriptor offsets of the words inside the capability record that the
// device fills itself.
constexpr std::size_t kCapsMagicOffset = 484;
constexpr std::size_t kCapsExtensionWordOffset = 532;
constexpr std::size_t kVideoModeWordsOffset = 884;
constexpr std::size_t kKeyBlockTailOffset = 968;
constexpr std::size_t kCapsCacheSizeOffset = 1092;
constexpr std::size_t kCapsMaxPacketOffset = 1096;
constexpr std::size_t kCapsFeatureWordOffset = 1100;
constexpr std::size_t kCapsTagOffset = 1264;
constexpr std::size_t kCapsTagValueOffset = 1268;
constexpr std::size_t kMaxVideoModes = (kKeyBlockTailOffset - kVideoModeWordsOffset) / 4;

constexpr uint32_t kCapsMagic = 0x9034AA12;
constexpr uint32_t kCapsExtensionWord = 0x40000000;
constexpr uint32_t kCapsCacheSize = 0x800000;
constexpr uint32_t kCapsMaxPacket = 0x10000;
constexpr uint32_t kCapsFeatureWord = 0x1F;
constexpr uint32_t kCapsFeatureJpeg = 0x10000;  // left out when the client runs with -j
constexpr uint32_t kKeyTag = 0x8024A912;
constexpr uint32_t kCheckTag = 0x7014A812;
constexpr uint16_t kCheckWordA = 5;
constexpr uint16_t kCheckWordB = 4;
constexpr uint32_t kBuildWords[3] = {4300, 1000, 5};
constexpr uint32_t kLogonFlagAutoLogon = 0x40000000;  // log-on mode 1

// The serial number travels XORed with this byte; the server removes it again.
constexpr uint8_t kSerialScrambleByte = 0x5C;
// Sent instead of the serial number by a client in compatibility mode (-l).
constexpr char kCompatibilityIdentity[] = "HVLINK-COMPATIBILITY-CLIENT1";
static_assert(sizeof(kCompatibilityIdentity) - 1 == 28);

// The key block: the device's session key enciphered for the server's RSA key,
// split over the descriptor by position.
inline void PutKeyBlock(ClientDescriptor& descriptor, std::span<const uint8_t, kKeyBlockSize> block) {
    auto bytes = RecordBytes(descriptor);
    PutBytes(bytes, offsetof(ClientDescriptor, key_block_head), block.first<kKeyBlockHeadSize>());
    PutBytes(bytes, kKeyBlockTailOffset, block.last<kKeyBlockTailSize>());
}

inline std::array<uint8_t, kKeyBlockSize> GetKeyBlock(const ClientDescriptor& descriptor) {
    std::array<uint8_t, kKeyBlockSize> block{};
    const auto bytes = RecordBytes(descriptor);
    GetBytes(bytes, offsetof(ClientDescriptor, key_block_head), std::span(block).first<kKeyBlockHeadSize>());
    GetBytes(bytes, kKeyBlockTailOffset, std::span(block).last<kKeyBlockTailSize>());
    return block;
}

// Sections of the descriptor that travel encrypted, in the order they are
// gathered into one record; the last one only with the optional blocks.
struct DescriptorSection {
    std::size_t begin;
    std::size_t end;
};
constexpr DescriptorSection kProtectedSections[] = {{22, 968}, {1076, 1288}, {1328, 1540}, {1540, 2580}};
constexpr std::size_t kBaseProtectedSections = 3;
constexpr std::size_t kProtectedSizeBase = 1370;
constexpr std::size_t kProtectedSizeWithBlocks = 2410;

inline bool HasOptionalBlocks(const ClientDescriptor& descriptor) {
    return (descriptor.flags & kDescriptorFlagOptionalBlocks) != 0;
}

inline std::size_t ProtectedSectionCount(const ClientDescriptor& descriptor) {
    return HasOptionalBlocks(descriptor) ? std::size(kProtectedSections) : kBaseProtectedSections;
}

inline std::size_t ProtectedSize(const ClientDescriptor& descriptor) {
    return HasOptionalBlocks(descriptor) ? kProtectedSizeWithBlocks : kProtectedSizeBase;
}

// Bytes the descriptor occupies on the wire.
inline std::size_t WireSize(const ClientDescriptor& descriptor) {
    return HasOptionalBlocks(descriptor) ? kClientDescriptorSize : kClientDescriptorBaseSize;
}

// Gathers the protected sections into out (ProtectedSize bytes) and scatters
// them back; both answer false when out has the wrong size.
inline bool GatherProtectedSections(const ClientDescriptor& descriptor, std::span<uint8_t> out) {
    if (out.size() != ProtectedSize(descriptor)) return false;
    const auto bytes = RecordBytes(descriptor);
    std::size_t at = 0;
    for (std::size_t i = 0; i < ProtectedSectionCount(descriptor); ++i) {
        const auto& section = kProtectedSections[i];
        const std::size_t length = section.end - section.begin;
        PutBytes(out, at, bytes.subspan(section.begin, length));
        at += length;
    }
    return true;
}

inline bool ScatterProtectedSections(ClientDescriptor& descriptor, std::span<const uint8_t> in) {
    if (in.size() != ProtectedSize(descriptor)) return false;
    const std::size_t count = ProtectedSectionCount(descriptor);
    auto bytes = RecordBytes(descriptor);
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& section = kProtectedSections[i];
        const std::size_t length = section.end - section.begin;
        PutBytes(bytes, section.begin, in.subspan(at, length));
        at += length;
    }
    return true;
}

// XORs the serial field with the scramble byte; the same call scrambles and
// unscrambles.
inline void ScrambleSerial(ClientDescriptor& descriptor) {
    for (auto& byte : descriptor.serial) byte ^= kSerialScrambleByte;
}

// Reads a descriptor as it arrives behind the command word of the second
// device message: 1540 or 2644 bytes, the rest left zero. False for any other
// length.
inline bool ReadClientDescriptor(std::span<const uint8_t> in, ClientDescriptor& descriptor) {
    if (in.size() != kClientDescriptorBaseSize && in.size() != kClientDescriptorSize) return false;
    descriptor = ClientDescriptor{};
    PutBytes(RecordBytes(descriptor), 0, in);
    return true;
}

}  // namespace linkwire
