// The two texts of the sound module's setting that come from outside: the
// session's "HV_SESSION", and the argument text a FIFO module of the test
// host takes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "module_args.h"
#include "station_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // An environment text ends at its first NUL.
    const std::string station_text = text.c_str();
    const korrel_station station = korrel_station_of(station_text.c_str());
    // Only digits may reach the argument texts.
    if (station == KORREL_STATION_TERMINAL && station_text.find_first_not_of("0123456789") != std::string::npos)
        __builtin_trap();

    static constexpr std::array<std::string_view, 3> kKeys = {"file", "file_ctl", "rate"};
    if (const auto args = pahost::ParseModuleArgs(text, kKeys)) {
        for (const auto& [key, value] : *args) {
            if (key.empty() || value.find(' ') != std::string::npos) __builtin_trap();
        }
    }
    return 0;
}
