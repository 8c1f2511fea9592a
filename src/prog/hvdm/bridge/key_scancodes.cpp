/*
 * Checks a record's command and count, then runs its scancode bytes through a stateful decoder
 * that hands back key strokes by callback.
 */
#include "key_scancodes.h"

std::span<const uint8_t> KeyboardScancodes(const HvxhidRecord& record) {
    if (record.command != HVXHID_CMD_KEYBOARD) return {};
    const uint32_t count = record.u.keyboard.count;
    if (count < 1 || count > HVXHID_MAX_SCANCODES) return {};
    // The span points into the record, so it must not outlive it.
    return {record.u.keyboard.scancodes, count};
}

KeyDecoder::KeyDecoder() : map_(keldhid_create_keymap()) {}

KeyDecoder::~KeyDecoder() { keldhid_free_keymap(map_); }

std::vector<KeyStroke> KeyDecoder::StrokesOf(std::span<const uint8_t> scancodes) {
    std::vector<KeyStroke> strokes;
    if (!map_) return strokes;
    // Captures nothing, so it can convert to a plain function pointer; the vector travels through
    // context instead.
    const auto post = [](void* context, int x_keycode, bool pressed) {
        static_cast<std::vector<KeyStroke>*>(context)->push_back({static_cast<unsigned>(x_keycode), pressed});
    };
    hvuhk_decode(&state_, map_, scancodes.data(), scancodes.size(), post, &strokes);
    return strokes;
}
