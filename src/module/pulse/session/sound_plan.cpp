#include "sound_plan.h"

#include <algorithm>
#include <cstdio>

#include "station_text.h"

namespace hvpa {
namespace {

constexpr const char* kPulseaudio = "/usr/bin/pulseaudio";
// The link forwards the played bytes as they are: 16-bit little-endian,
// what the terminal's sink always carried.
constexpr const char* kSinkFormat = "s16le";

template <typename... Station>
std::string format_arguments(const char* format, const Station&... station) {
    const int size = std::snprintf(nullptr, 0, format, station.c_str()...);
    if (size < 0) return {};
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, station.c_str()...);
    text.pop_back();
    return text;
}

std::string value_of(const ModuleArguments& args, const std::string& key) {
    const auto it = args.find(key);
    return it == args.end() ? std::string() : it->second;
}

}  // namespace

std::optional<TerminalSound> TerminalSoundFor(const std::string& station) {
    const auto sink = SplitModuleArguments(format_arguments(SINK_ARGUMENTS, station, station));
    const auto source = SplitModuleArguments(format_arguments(SOURCE_ARGUMENTS, station, station, station));
    if (!sink || !source) return std::nullopt;
    TerminalSound sound;
    sound.sink_name = value_of(*sink, "sink_name");
    sound.sink_path = value_of(*sink, "file");
    sound.sink_rate = value_of(*sink, "rate");
    sound.sink_channels = value_of(*sink, "channels");
    sound.source_name = value_of(*source, "source_name");
    sound.source_path = value_of(*source, "file");
    sound.control_path = value_of(*source, "file_ctl");
    sound.source_rate = value_of(*source, "rate");
    sound.source_channels = value_of(*source, "channels");
    sound.source_format = value_of(*source, "format");
    for (const std::string* value :
         {&sound.sink_name, &sound.sink_path, &sound.sink_rate, &sound.sink_channels, &sound.source_name,
          &sound.source_path, &sound.control_path, &sound.source_rate, &sound.source_channels, &sound.source_format}) {
        if (value->empty()) return std::nullopt;
    }
    return sound;
}

std::vector<std::string> PulseaudioArguments(const TerminalSound& sound, const std::string& private_folder) {
    const std::string sink_spec =
        " format=" + std::string(kSinkFormat) + " rate=" + sound.sink_rate + " channels=" + sound.sink_channels;
    return {
        kPulseaudio,
        "--daemonize=no",
        "-n",
        // It lives as long as the session, not as long as its clients.
        "--exit-idle-time=-1",
        "--log-target=stderr",
        "--load=module-native-protocol-unix",
        // No rewinds: the monitor below hands each rendered byte out once,
        // so a stretch rendered again would reach the link broken up.
        "--load=module-null-sink sink_name=" + sound.sink_name + sink_spec + " norewinds=1",
        // What the sink plays, served to each connection on a UNIX socket.
        "--load=module-simple-protocol-unix socket=" + private_folder + "/" + kPrivateSink +
            " source=" + sound.sink_name + ".monitor record=true playback=false" + sink_spec,
        "--load=module-pipe-source source_name=" + sound.source_name + " file=" + private_folder + "/" +
            kPrivateSource + " format=" + sound.source_format + " rate=" + sound.source_rate +
            " channels=" + sound.source_channels,
    };
}

bool NotifiesReady(std::string_view datagram) {
    while (!datagram.empty()) {
        const size_t end = std::min(datagram.find('\n'), datagram.size());
        if (datagram.substr(0, end) == "READY=1") return true;
        datagram.remove_prefix(std::min(end + 1, datagram.size()));
    }
    return false;
}

}  // namespace hvpa
