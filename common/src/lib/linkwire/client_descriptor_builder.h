// Fills a client descriptor from what the device knows about itself. The
// device reads these facts from its profile and plug-ins; tests and the
// device test client fill the profile record directly.
#pragma once

#include "linkwire/client_descriptor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linkwire {

// One slot's plug-in capability versions and its slot_manager settings.
struct ChannelSettings {
    uint32_t cap_version_first = 0;  // a slot without plug-in leaves both zero
    uint32_t cap_version_second = 0;
    bool receive_protected = false;
    bool send_protected = false;
    unsigned cipher_index = 0;
};

struct VideoMode {
    uint32_t width;
    uint32_t height;
};

struct ClientDescriptorProfile {
    std::string serial;               // at most 32 bytes are sent
    bool compatibility_mode = false;  // -l: the fixed identity replaces the serial
    std::u16string user_name;         // cut to 31 characters
    std::u16string password;          // cut to 30 characters; sent only with log-on mode != 0
    uint32_t logon_mode = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 16;
    std::vector<VideoMode> video_modes;
    bool optional_blocks_announced = false;
    std::u16string block_a;  // cut to 259 characters
    std::u16string block_b;
    bool usb_enabled = false;
    uint32_t head = 0;
    bool jpeg_disabled = false;  // -j
    std::array<ChannelSettings, kDeviceChannelSlots> channels = DefaultChannelSettings();

    // Before any plug-in changes them, only the input slot is protected.
    static std::array<ChannelSettings, kDeviceChannelSlots> DefaultChannelSettings() {
        std::array<ChannelSettings, kDeviceChannelSlots> settings{};
        settings[2].receive_protected = true;
        settings[2].send_protected = true;
        return settings;
    }
};

namespace detail {

template <std::size_t N>
void CopyText(char16_t (&field)[N], std::u16string_view text, std::size_t max_chars) {
    const std::size_t count = std::min({text.size(), max_chars, N});
    std::copy_n(text.begin(), count, field);
}

inline ChannelEntry MakeChannelEntry(std::size_t slot, const ChannelSettings& settings) {
    ChannelEntry entry{};
    std::copy_n(kDeviceChannelNames[slot], sizeof(entry.name), entry.name);
    entry.present = 1;
    entry.version_high = uint16_t(settings.cap_version_first);
    entry.version_low = uint16_t(settings.cap_version_second);
    entry.mode_word = ChannelModeWord(settings.receive_protected, settings.send_protected, settings.cipher_index,
                                      slot == kUsbChannelSlot);
    return entry;
}

}  // namespace detail

// The descriptor as the device builds it before the key exchange: everything
// but the capability words it writes just before sending, the key block, the
// digest and the check value.
inline ClientDescriptor InitClientDescriptor(const ClientDescriptorProfile& profile) {
    ClientDescriptor d{};
    auto bytes = RecordBytes(d);
    std::copy_n(kDescriptorMagic, sizeof(d.magic), d.magic);
    d.flags = kDescriptorFlagsBase;
    d.version = kDescriptorVersion;

    const std::size_t slot_count = profile.usb_enabled ? kDeviceChannelSlots : kDeviceChannelSlots - 1;
    for (std::size_t slot = 0; slot < slot_count; ++slot) {
        d.channels[slot] = detail::MakeChannelEntry(slot, profile.channels[slot]);
        ++d.channel_count;
    }

    detail::CopyText(d.user_name, profile.user_name, kUserNameChars - 1);
    if (profile.logon_mode != 0) {
        detail::CopyText(d.password, profile.password, kPasswordChars);
    }

    if (profile.optional_blocks_announced && !profile.block_b.empty() && profile.block_b[0] != 0) {
        detail::CopyText(d.block_a, profile.block_a, kOptionalBlockChars - 1);
        detail::CopyText(d.block_b, profile.block_b, kOptionalBlockChars - 1);
        d.flags |= kDescriptorFlagOptionalBlocks;
    }

    d.width = profile.width;
    d.height = profile.height;
    d.depth = profile.depth;
    PutU32(bytes, kCapsMagicOffset, kCapsMagic);
    PutU32(bytes, kCapsExtensionWordOffset, kCapsExtensionWord);

    const std::size_t modes = std::min(profile.video_modes.size(), kMaxVideoModes);
    for (std::size_t i = 0; i < modes; ++i) {
        const auto& mode = profile.video_modes[i];
        PutU32(bytes, kVideoModeWordsOffset + 4 * i, VideoModeWord(mode.width, mode.height));
    }

    PutU32(bytes, kCapsTagOffset, kKeyTag);
    PutU32(bytes, kCapsTagValueOffset, 1);
    d.key_tag = kKeyTag;
    d.key_tag_value = 1;
    d.check_tag = kCheckTag;
    d.check_word_a = kCheckWordA;
    d.check_word_b = kCheckWordB;
    std::copy(std::begin(kBuildWords), std::end(kBuildWords), d.build_words);

    const std::string_view serial =
        profile.compatibility_mode ? std::string_view(kCompatibilityIdentity) : profile.serial;
    std::copy_n(serial.begin(), std::min(serial.size(), kSerialSize), d.serial);
    ScrambleSerial(d);

    d.logon_flags = profile.logon_mode == 1 ? kLogonFlagAutoLogon : 0;
    return d;
}

// The capability words and the head number, written just before the
// descriptor is completed with the key exchange's results and sent.
inline void WriteCapabilityWords(ClientDescriptor& d, const ClientDescriptorProfile& profile) {
    auto bytes = RecordBytes(d);
    PutU32(bytes, kCapsFeatureWordOffset, kCapsFeatureWord | (profile.jpeg_disabled ? 0 : kCapsFeatureJpeg));
    PutU32(bytes, kCapsCacheSizeOffset, kCapsCacheSize);
    PutU32(bytes, kCapsMaxPacketOffset, kCapsMaxPacket);
    PutU32(bytes, kCapsExtensionWordOffset, kCapsExtensionWord);
    d.head = profile.head;
}

}  // namespace linkwire
