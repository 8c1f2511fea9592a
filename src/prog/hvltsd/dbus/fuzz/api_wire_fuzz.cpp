// What bus callers send the station and system services: any bytes as a
// station array and as a text, read within the array and sent back whole.
#include <cstdint>
#include <cstdlib>

#include "dbus/api_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const BusBytes bytes(data, data + size);
    const std::optional<uint32_t> station = station_of(bytes);
    if (station.has_value() != (size >= 4)) std::abort();
    if (station && u32_bytes(*station) != BusBytes(data, data + 4)) std::abort();

    const WideBuffer text = wide_text_of(bytes);
    if (text.Count() != size / 2) std::abort();
    if (bytes_of(text) != BusBytes(data, data + 2 * (size / 2))) std::abort();
    return 0;
}
