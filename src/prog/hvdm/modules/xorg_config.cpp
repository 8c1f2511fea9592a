/*
 * Builds the text of an Xorg configuration from a resolution and a station id, touching no files.
 * The sections refer to each other by identifier: the layout names the screen and both input
 * devices, and the screen names the device, the monitor and a mode. A name changed in one place
 * must therefore change in the other.
 */
#include "xorg_config.h"

#include <algorithm>

namespace {

// Uses small fixed blanking, 24 pixels and 3 lines, and aims at 60 Hz. For 1024x768 the totals are
// 1048 and 771, so the clock is 1048 * 771 * 60 / 1000 = 48480 kHz, written as 48.480 MHz. For
// 3840x2160 the result, 501469, is cut to 300000, which leaves about 36 Hz.
std::string modeline(int width, int height) {
    const long htotal = width + 24;
    const long vtotal = height + 3;
    const long clock_khz = std::min(htotal * vtotal * 60 / 1000, kXorgDummyMaxClockKhz);
    const std::string name = std::to_string(width) + "x" + std::to_string(height);
    // The three decimals are written digit by digit to keep leading zeros: 65005 kHz must read
    // 65.005, not 65.5.
    std::string line = "    Modeline \"" + name + "\" " + std::to_string(clock_khz / 1000) + "." +
                       std::to_string(clock_khz % 1000 / 100) + std::to_string(clock_khz % 100 / 10) +
                       std::to_string(clock_khz % 10);
    for (long value : {long{width}, width + 8L, width + 16L, htotal, long{height}, height + 1L, height + 2L, vtotal})
        line += " " + std::to_string(value);
    return line + "\n";
}

// Values are put between quotes unescaped, so they must hold no quote or line break; the callers
// pass literals and decimal digits.
std::string input_device(const char* identifier, const char* driver, const std::string& session) {
    return std::string("Section \"InputDevice\"\n    Identifier \"") + identifier + "\"\n    Driver \"" + driver +
           "\"\n    Option \"HalvermootSession\" \"" + session + "\"\nEndSection\n";
}

}  // namespace

std::string xorg_session_config(const Resolution& resolution, uint32_t station) {
    // Must match the name modeline() gives its mode, or the screen would ask for a mode the
    // monitor section does not define. The video memory below is in KiB with 1024 to spare:
    // 1024x768 gives 3072 + 1024 = 4096.
    const std::string mode = std::to_string(resolution.width) + "x" + std::to_string(resolution.height);
    const std::string depth = std::to_string(resolution.depth);
    // Depths 16 and 8 take less, but a 24-bit screen takes 4 bytes a pixel.
    const long video_ram_kb = static_cast<long>(resolution.width) * resolution.height * 4 / 1024 + 1024;
    const std::string session = std::to_string(station);
    // Device hotplugging is off, so input comes from the two sections named in the layout. The
    // wide sync ranges leave room for the low refresh of modes whose clock was cut.
    return "Section \"ServerFlags\"\n"
           "    Option \"AutoAddDevices\" \"false\"\n"
           "    Option \"AutoEnableDevices\" \"false\"\n"
           "    Option \"DontVTSwitch\" \"true\"\n"
           "EndSection\n"
           "Section \"Monitor\"\n"
           "    Identifier \"monitor\"\n"
           "    HorizSync 1.0 - 1000.0\n"
           "    VertRefresh 1.0 - 200.0\n" +
           modeline(resolution.width, resolution.height) +
           "EndSection\n"
           "Section \"Device\"\n"
           "    Identifier \"dummy\"\n"
           "    Driver \"dummy\"\n"
           "    VideoRam " +
           std::to_string(video_ram_kb) +
           "\n"
           "EndSection\n"
           "Section \"Screen\"\n"
           "    Identifier \"screen\"\n"
           "    Device \"dummy\"\n"
           "    Monitor \"monitor\"\n"
           "    DefaultDepth " +
           depth +
           "\n"
           "    SubSection \"Display\"\n"
           "        Depth " +
           depth + "\n        Modes \"" + mode + "\"\n        Virtual " + std::to_string(resolution.width) + " " +
           std::to_string(resolution.height) +
           "\n"
           "    EndSubSection\n"
           "EndSection\n" +
           input_device("keyboard", "hvuhk", session) + input_device("mouse", "hvuhm", session) +
           "Section \"ServerLayout\"\n"
           "    Identifier \"layout\"\n"
           "    Screen \"screen\"\n"
           "    InputDevice \"keyboard\" \"CoreKeyboard\"\n"
           "    InputDevice \"mouse\" \"CorePointer\"\n"
           "EndSection\n";
}
