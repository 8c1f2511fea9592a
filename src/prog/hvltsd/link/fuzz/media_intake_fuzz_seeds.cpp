// Writes well-formed audio and input bodies as starting inputs for the media
// intake's fuzz target (first byte: 0 audio, 1 input).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "linkwire/audio_messages.h"
#include "linkwire/input_messages.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    // The same two bytes serve as audio payload and as keyboard codes. The target traps on a
    // keyboard record whose count is outside 1 to HVXHID_MAX_SCANCODES.
    const std::vector<uint8_t> keys = {0x1E, 0x9E};
    // The target looks only at whether the first byte is even or odd, so 0 leads to the audio
    // reader and 1 to the input records.
    const struct {
        const char* name;
        uint8_t mode;
        std::vector<uint8_t> body;
    } seeds[] = {
        {"audio_data", 0, linkwire::AudioMessage(linkwire::kAudioData, keys)},
        {"audio_format", 0, linkwire::AudioFormatMessage(true)},
        {"audio_format_short", 0, linkwire::AudioFormatMessage(false, true)},
        {"audio_flow", 0, linkwire::AudioFlowReport(30)},
        {"input_keyboard", 1, linkwire::KeyboardInputMessage(keys)},
        {"input_mouse", 1, linkwire::MouseInputMessage(linkwire::MouseButtonWord(3, -120), 10, 20)},
    };
    // The mode byte goes in front of the body; the target skips it before reading.
    for (const auto& seed : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
        out.put(static_cast<char>(seed.mode));
        out.write(reinterpret_cast<const char*>(seed.body.data()), static_cast<std::streamsize>(seed.body.size()));
    }
    return 0;
}
