// "HV_SESSION" comes from outside: whatever it holds, the sound server's
// modules get no argument and no path beyond the station's own, and the
// notice reader and argument splitter take any bytes.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "sound_plan.h"
#include "station_text.h"

namespace {

// A station path: in /var/tmp itself, its name free of blanks.
bool station_path(const std::string& path) {
    constexpr std::string_view kFolder = "/var/tmp/";
    return path.starts_with(kFolder) && path.find_first_of("/ ", kFolder.size()) == std::string::npos;
}

std::set<std::string> keys_of(const std::string& load) {
    std::set<std::string> keys;
    const size_t blank = load.find(' ');
    if (blank == std::string::npos) return keys;
    const auto args = hvpa::SplitModuleArguments(std::string_view(load).substr(blank + 1));
    if (!args) __builtin_trap();
    for (const auto& [key, value] : *args) keys.insert(key);
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    hvpa::NotifiesReady(bytes);
    hvpa::SplitModuleArguments(bytes);

    // An environment text ends at its first NUL.
    const std::string station(bytes.substr(0, bytes.find('\0')));
    if (korrel_station_of(station.c_str()) != KORREL_STATION_TERMINAL) return 0;
    const auto sound = hvpa::TerminalSoundFor(station);
    if (!sound) __builtin_trap();
    for (const std::string* path : {&sound->sink_path, &sound->source_path, &sound->control_path}) {
        if (!station_path(*path)) __builtin_trap();
    }
    const std::set<std::set<std::string>> expected = {
        {},
        {"sink_name", "format", "rate", "channels", "norewinds"},
        {"socket", "source", "record", "playback", "format", "rate", "channels"},
        {"source_name", "file", "format", "rate", "channels"},
    };
    for (const std::string& argument : hvpa::PulseaudioArguments(*sound, "/var/tmp/.hvpasession-x")) {
        if (argument.starts_with("--load=") && !expected.contains(keys_of(argument))) __builtin_trap();
    }
    return 0;
}
