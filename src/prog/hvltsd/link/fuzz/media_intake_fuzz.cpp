// libFuzzer target for the device's audio and input bodies: the audio
// channel's intake (first input byte even) or the input records (odd).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "link/session/input_records.h"
#include "linkwire/audio_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> body(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        const linkwire::DeviceAudioMessage message = linkwire::ReadDeviceAudioMessage(body);
        if (message.kind == linkwire::DeviceAudioMessage::Kind::kAudio) {
            // The payload must lie inside the body.
            if (message.audio.data() < body.data() ||
                message.audio.data() + message.audio.size() > body.data() + body.size())
                __builtin_trap();
        }
        return 0;
    }
    HvxhidRecord record;
    if (DeviceInputRecord(body, record) == DeviceInput::kKeyboard &&
        (record.u.keyboard.count < 1 || record.u.keyboard.count > HVXHID_MAX_SCANCODES))
        __builtin_trap();
    return 0;
}
