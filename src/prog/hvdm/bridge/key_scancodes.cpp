#include "key_scancodes.h"

#include <optional>

namespace {

constexpr uint8_t kExtended = 0xE0;
constexpr uint8_t kPause = 0xE1;
constexpr uint8_t kRelease = 0x80;
constexpr unsigned kKeycodeOffset = 8;

struct ExtendedKey {
    uint8_t scancode;
    unsigned linux_key;
};

// The extended keys of a PC keyboard that X sessions use.
constexpr ExtendedKey kExtendedKeys[] = {
    {0x1C, 96},  {0x1D, 97},  {0x35, 98},  {0x38, 100}, {0x47, 102}, {0x48, 103}, {0x49, 104}, {0x4B, 105},
    {0x4D, 106}, {0x4F, 107}, {0x50, 108}, {0x51, 109}, {0x52, 110}, {0x53, 111}, {0x5B, 125}, {0x5C, 126},
};

std::optional<unsigned> ExtendedLinuxKey(uint8_t code) {
    for (const ExtendedKey& key : kExtendedKeys) {
        if (key.scancode == code) return key.linux_key;
    }
    return std::nullopt;
}

}  // namespace

std::span<const uint8_t> KeyboardScancodes(const HvxhidRecord& record) {
    if (record.command != HVXHID_CMD_KEYBOARD) return {};
    const uint32_t count = record.u.keyboard.count;
    if (count < 1 || count > HVXHID_MAX_SCANCODES) return {};
    return {record.u.keyboard.scancodes, count};
}

std::vector<KeyStroke> KeyStrokesOf(std::span<const uint8_t> scancodes) {
    std::vector<KeyStroke> strokes;
    for (size_t i = 0; i < scancodes.size(); ++i) {
        const uint8_t byte = scancodes[i];
        if (byte == kPause) {
            // E1 1D 45 E1 9D C5: no key of ours.
            i += 5;
            continue;
        }
        if (byte == kExtended) {
            if (++i == scancodes.size()) break;
            const uint8_t code = scancodes[i];
            if (std::optional<unsigned> key = ExtendedLinuxKey(code & ~kRelease)) {
                strokes.push_back({*key + kKeycodeOffset, (code & kRelease) == 0});
            }
            continue;
        }
        const uint8_t code = byte & ~kRelease;
        if (code != 0) strokes.push_back({code + kKeycodeOffset, (byte & kRelease) == 0});
    }
    return strokes;
}
