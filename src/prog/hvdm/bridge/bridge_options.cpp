/*
 * Reads the argument list as pairs of flag and value, checks each value as it comes and stops at
 * the first bad pair. Every refusal goes through one helper that fills the caller's error text and
 * returns no options, so that text is written on failure alone. A repeated flag overrides the
 * earlier value.
 */
#include "bridge_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::optional<BridgeOptions> Refuse(std::string* error, const std::string& text) {
    *error = text;
    return std::nullopt;
}

bool AllDigits(const char* text) { return *text && strspn(text, "0123456789") == strlen(text); }

}  // namespace

std::optional<BridgeOptions> ParseBridgeOptions(int argc, const char* const* argv, std::string* error) {
    BridgeOptions options;
    bool have_station = false;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return Refuse(error, std::string("missing value after ") + argv[i]);
        const char* value = argv[i + 1];
        if (strcmp(argv[i], "--station") == 0) {
            errno = 0;
            // Text that is not all digits becomes 0 and is refused together with id 0; strtoull by
            // itself would accept a sign. Overflow shows in errno, while 4294967296 parses and
            // then fails the UINT32_MAX test.
            const unsigned long long id = AllDigits(value) ? strtoull(value, nullptr, 10) : 0;
            if (errno || id == 0 || id > UINT32_MAX) return Refuse(error, std::string("bad station id: ") + value);
            options.station = static_cast<uint32_t>(id);
            have_station = true;
        } else if (strcmp(argv[i], "--display") == 0) {
            // Only a local display: ":" and its number, so no host is reached.
            if (value[0] != ':' || !AllDigits(value + 1) || strlen(value) > 6)
                return Refuse(error, std::string("bad display: ") + value);
            // The length limit counts the colon, so ":99999" gets here and ":100000" does not.
            options.display = value;
        } else if (strcmp(argv[i], "--keyboard") == 0) {
            if (strcmp(value, "relay") != 0 && strcmp(value, "driver") != 0)
                return Refuse(error, std::string("bad keyboard: ") + value);
            options.relay_keyboard = strcmp(value, "relay") == 0;
        } else {
            return Refuse(error, std::string("unknown option: ") + argv[i]);
        }
    }
    if (!have_station || options.display.empty()) return Refuse(error, "--station and --display are needed");
    return options;
}
