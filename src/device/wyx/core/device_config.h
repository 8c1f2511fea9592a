// wyx's settings: built-in defaults, the device's profiles and frame buffer,
// then the command line (in two passes: the head first, everything else
// after the profile so that options override it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client_context.h"
#include "device_log.h"
#include "device_nodes.h"

namespace wyx {

constexpr uint16_t kDefaultPort = 27605;
constexpr const char* kDefaultFramebuffer = "/dev/fb1";

struct DeviceSettings {
    ClientContext context{};  // the settings part of the context; its char* point into this record
    std::string server;
    unsigned long port = kDefaultPort;
    std::string framebuffer_path = kDefaultFramebuffer;
    std::vector<std::string> hid_paths;
    int verbosity = 1;

    DeviceSettings();
    DeviceSettings(const DeviceSettings&) = delete;
    DeviceSettings& operator=(const DeviceSettings&) = delete;
    // Points the context's texts at this record's strings.
    void LinkTexts();
};

enum class OptionsResult { kRun, kHelp, kUnsupported };

// The first pass: only -n (the head), 0 when it is not given.
uint32_t head_option(int argc, char* const argv[]);
// The second pass: every option of the table over `settings`.
OptionsResult apply_options(int argc, char* const argv[], DeviceSettings& settings);
void print_usage();

// Reads the device profile, the MAC address and the head's protocol profile
// through the device library, then probes the frame buffer. False (logged)
// when any step fails.
bool load_configuration(DeviceLog& log, hvdev::IDeviceNodes& nodes, DeviceSettings& settings);

// The refresh rate of a mode in Hz; empty when the timings give none (a
// pixel clock or a total of zero).
std::optional<uint32_t> refresh_rate(const hvdev::FramebufferTimings& timings);

// Latin-1 text widened into a zero-terminated UTF-16 field of at most
// `max_chars` characters.
void store_utf16(char16_t* field, std::size_t field_chars, const std::string& text, std::size_t max_chars);

}  // namespace wyx
