// What a session's sound server is given: module-korrel's argument texts for
// the station, translated into the modules Debian's PulseAudio has.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "module_arguments.h"

namespace hvpa {

// The terminal's sink and source, values as module-korrel's texts give them.
struct TerminalSound {
    std::string sink_name;
    std::string sink_path;  // UNIX stream socket: the link reads what is played
    std::string sink_rate;
    std::string sink_channels;
    std::string source_name;
    std::string source_path;   // FIFO: the link writes what the device records
    std::string control_path;  // present while the source is there
    std::string source_rate;
    std::string source_channels;
    std::string source_format;
};

using ::SplitModuleArguments;

// The sink and source of a terminal's station id (decimal digits, checked by
// korrel_station_of); nullopt when the texts lack a value.
std::optional<TerminalSound> TerminalSoundFor(const std::string& station);

// The files the sound server makes in its private folder; they are linked to
// the station's paths once it runs.
constexpr const char* kPrivateSink = "sink";
constexpr const char* kPrivateSource = "source";

// The sound server's command line: its own modules only (no default script),
// the clients' usual socket, and `sound` with its socket and FIFO in
// `private_folder`.
std::vector<std::string> PulseaudioArguments(const TerminalSound& sound, const std::string& private_folder);

// Whether a datagram of the service-manager notification protocol says the
// server is ready: one of its lines is "READY=1".
bool NotifiesReady(std::string_view datagram);

}  // namespace hvpa
