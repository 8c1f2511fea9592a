/*
 * Builds the settings the client runs with, in layers: built-in defaults, then command-line
 * options, then the stored device and connection profiles, and last the framebuffer's own timings.
 * Loading the configuration uses the head and framebuffer path already in the settings, so options
 * have to be applied before it. Nonzero screen values from the profile replace those from the
 * options. The context holds bare pointers into strings that the settings own, and these must be
 * linked again whenever the strings change.
 */
#include "device_config.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "hv_devlib.h"

namespace wyx {

namespace {

constexpr uint32_t kDefaultWidth = 1024;
constexpr uint32_t kDefaultHeight = 768;
constexpr uint32_t kDefaultDepth = 16;
constexpr uint32_t kDefaultRefresh = 60;
// One less than the 32-character name fields, which leaves room for the closing zero; the limit of
// 259 for the 260-character blocks does the same.
constexpr std::size_t kNameChars = 31;
constexpr std::size_t kBlockChars = 259;

// Text that fills its whole field has no closing zero, so the length is bounded by size.
std::string record_text(const uint8_t* record, std::size_t offset, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(record + offset);
    return std::string(text, strnlen(text, size));
}

// Copies the bytes instead of casting the pointer, since a record offset need not be aligned for a
// 32-bit read. The value is taken in the machine's own byte order.
uint32_t record_u32(const uint8_t* record, std::size_t offset) {
    uint32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// The leading + ends parsing at the first argument that isn't an option. The colon after it makes
// a missing value come back as ':' instead of '?'. Letters followed by a colon take a value; l, t,
// u, j and h don't.
constexpr const char* kOptionLetters = "+:s:p:x:y:b:r:f:d:n:v:ltujh";

// getopt from the start of argv, quietly (errors come back as '?' or ':').
class OptionPass {
public:
    OptionPass(int argc, char* const argv[]) : argc_(argc), argv_(argv) {
        // getopt keeps its position in globals, and argv is walked more than once. Setting optind
        // to 0 makes glibc start over completely; without it a second pass would begin where the
        // first stopped. Two passes must not overlap.
        optind = 0;
        opterr = 0;
    }
    int Next() { return getopt(argc_, argv_, kOptionLetters); }

private:
    int argc_;
    char* const* argv_;
};

// Reads leading decimal digits and ignores what follows: "24x" gives 24, and text without digits
// gives 0.
uint32_t number(const char* text) { return uint32_t(std::strtoul(text, nullptr, 10)); }

}  // namespace

DeviceSettings::DeviceSettings() {
    context.width = kDefaultWidth;
    context.height = kDefaultHeight;
    context.depth = kDefaultDepth;
    context.refresh_rate = kDefaultRefresh;
    context.usb_enabled = 1;
    context.stream_capable = 1;
    LinkTexts();
}

// Points the context at the characters of the owned strings. Run it again after changing
// framebuffer_path or hid_paths, because assigning a string or growing the list can move the
// characters and leave old pointers dangling.
void DeviceSettings::LinkTexts() {
    context.framebuffer_path = framebuffer_path.data();
    context.hid_path_count = uint32_t(std::min<std::size_t>(hid_paths.size(), kMaxHidPaths));
    for (uint32_t i = 0; i < context.hid_path_count; ++i) context.hid_paths[i] = hid_paths[i].data();
}

// Clears the whole field first, so no earlier text remains and the result ends in a zero. With a
// 32-character field and a limit of 31, a 40-character text is cut to 31. field_chars must be at
// least 1.
void store_utf16(char16_t* field, std::size_t field_chars, const std::string& text, std::size_t max_chars) {
    std::fill_n(field, field_chars, u'\0');
    const std::size_t count = std::min({text.size(), max_chars, field_chars - 1});
    // Each byte becomes one character. The cast through uint8_t keeps bytes above 0x7F from being
    // sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (std::size_t i = 0; i < count; ++i) field[i] = char16_t(uint8_t(text[i]));
}

// Looks only for -n and changes no settings. The last -n wins, the result is 0 without one, and
// options it can't parse are skipped.
uint32_t head_option(int argc, char* const argv[]) {
    OptionPass pass(argc, argv);
    uint32_t head = 0;
    for (int letter; (letter = pass.Next()) != -1;) {
        if (letter == 'n') head = number(optarg);
    }
    return head;
}

// Applies options in order, so a later one overrides an earlier one, while -d adds to the list.
// Help or an unsupported option returns at once, with earlier options already applied; only kRun
// comes with the pointers linked again.
OptionsResult apply_options(int argc, char* const argv[], DeviceSettings& settings) {
    OptionPass pass(argc, argv);
    ClientContext& context = settings.context;
    for (int letter; (letter = pass.Next()) != -1;) {
        const char* value = optarg;
        switch (letter) {
        case 's': settings.server = value; break;
        case 'p': settings.port = std::strtoul(value, nullptr, 10); break;
        case 'x': context.width = number(value); break;
        case 'y': context.height = number(value); break;
        case 'b': context.depth = number(value); break;
        case 'r': context.refresh_rate = number(value); break;
        case 'f': settings.framebuffer_path = value; break;
        case 'd':
            // Tested before adding, so 32 paths are accepted and the 33rd ends parsing.
            if (settings.hid_paths.size() >= std::size_t(kMaxHidPaths)) return OptionsResult::kUnsupported;
            settings.hid_paths.emplace_back(value);
            break;
        case 'n': context.head = number(value); break;
        // The stored level is one above the given one: -v 1 stores 2.
        case 'v': settings.verbosity = int(number(value)) + 1; break;
        case 'l': context.compatibility = 1; break;
        case 't': context.usb_turbo = 1; break;
        case 'u': context.usb_enabled = 0; break;
        case 'j': context.stream_capable = 0; break;
        case 'h': return OptionsResult::kHelp;
        default: return OptionsResult::kUnsupported;
        }
    }
    if (context.width == 1368) context.width = 1366;
    settings.LinkTexts();
    return OptionsResult::kRun;
}

void print_usage() {
    std::printf(
        "Usage: ./wyx -s server_address [-p port] [-x x_res] [-y y_res] [-b bpp] [-l] [-r refresh] [-v level] -f fb\n"
        "    -b can be 16 or 24\n"
        "    -l enables P420 compatibility mode for older Terminal Server\n"
        "    -t enables USB turbo mode\n"
        "    -u disables USB completely\n"
        "    -v enables verbose (debug) mode; can be 1 or 2"
        "    -f framebuffer device\n"
        "    -d usb hid device - use multiple times\n"
        "    -x x resolution\n"
        "    -y y resolutin\n"
        "\n");
}

// pixclock is the time per pixel in picoseconds. Dividing a billion by it gives kilohertz, times
// 1000 gives pixels per second, and dividing by the full frame with blanking gives frames per
// second, rounded down. For pixclock 15384, a line of 1344 and a frame of 806: 65002 kHz, 65002000
// / 1083264, so 60. A zero pixclock or total gives no rate.
std::optional<uint32_t> refresh_rate(const hvdev::FramebufferTimings& t) {
    const uint64_t line = uint64_t(t.xres) + t.left_margin + t.right_margin + t.hsync_len;
    const uint64_t frame = uint64_t(t.yres) + t.upper_margin + t.lower_margin + t.vsync_len;
    if (t.pixclock == 0 || line == 0 || frame == 0) return std::nullopt;
    return uint32_t((uint64_t(1000000000u / t.pixclock) * 1000) / (line * frame));
}

// Stops at the first source that fails and returns false; fields filled before that keep their new
// values.
bool load_configuration(DeviceLog& log, hvdev::IDeviceNodes& nodes, DeviceSettings& settings) {
    ClientContext& context = settings.context;
    uint8_t record[kDevlibRecordSize] = {};
    if (get_device_profile("device0", record) != 0) return false;
    std::memset(context.serial, 0, sizeof context.serial);
    std::memcpy(context.serial, record + kDeviceSerialOffset, kDeviceSerialChars);

    if (read_mac(context.mac) < 0) {
        std::printf("Error reading MAC address\n");
        return false;
    }

    // The same buffer serves both profiles, so it is cleared to keep bytes of the device profile
    // from being read as connection settings.
    std::memset(record, 0, sizeof record);
    if (translate_wyx_profile(0, int(context.head), record) != 0) return false;
    const std::string user = record_text(record, kProfileUserOffset, kProfileUserChars);
    const std::string domain = record_text(record, kProfileDomainOffset, kProfileTextSize);
    store_utf16(context.user_name, std::size(context.user_name), domain.empty() ? user : domain + "\\" + user,
                kNameChars);
    store_utf16(context.password, std::size(context.password),
                record_text(record, kProfilePasswordOffset, kProfileTextSize), kNameChars);
    store_utf16(context.block_b, std::size(context.block_b),
                record_text(record, kProfileBlockBOffset, kProfileBlockSize), kBlockChars);
    store_utf16(context.block_a, std::size(context.block_a),
                record_text(record, kProfileBlockAOffset, kProfileBlockSize), kBlockChars);
    context.logon_mode = record_u32(record, kProfileLogonModeOffset);
    context.optional_blocks = record_u32(record, kProfileOptionalBlocksOffset);
    // Zero in the profile means not set, for the refresh rate and the three screen values alike.
    // With -x 1280, a profile width of 0 leaves 1280, while 1920 replaces it.
    if (const uint32_t refresh = record_u32(record, kProfileRefreshOffset)) context.refresh_rate = refresh;
    if (const uint32_t width = record_u32(record, kProfileScreenOffset)) context.width = width;
    if (const uint32_t height = record_u32(record, kProfileScreenOffset + 4)) context.height = height;
    if (const uint32_t depth = record_u32(record, kProfileScreenOffset + 8)) context.depth = depth;
    context.profile_pair[0] = record_u32(record, kProfilePairOffset);
    context.profile_pair[1] = record_u32(record, kProfilePairOffset + 4);
    context.profile_value = record_u32(record, kProfileValueOffset);

    std::string error;
    const auto timings = nodes.ProbeFramebuffer(settings.framebuffer_path, error);
    if (!timings) {
        log.Log(1, "%s\n", error.c_str());
        log.Log(1, "Error detecting video resolutions\n");
        return false;
    }
    // No defined rate from the timings: the profile's (or the default) stays.
    const uint8_t rate = uint8_t(refresh_rate(*timings).value_or(context.refresh_rate));
    // The framebuffer's current size is the only mode announced, whatever width and height were
    // configured. The measured rate goes into this entry alone; context.refresh_rate is left as it
    // was.
    context.video_modes[0] = ClientVideoMode{timings->xres, timings->yres, {rate, rate, rate, rate}};
    context.video_mode_count = 1;
    return true;
}

}  // namespace wyx
