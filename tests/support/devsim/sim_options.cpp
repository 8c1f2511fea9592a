/*
 * Turns command-line arguments into a SimOptions. parse_sim_options() reads option and value pairs
 * and passes a --device value to parse_device(), which picks a factory device and then applies its
 * settings and faults from left to right. Helpers report a bad value by returning false or
 * nullopt, which travels up until parse_sim_options() words the error and gives up the whole
 * command line.
 */
#include "sim_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace devsim {
namespace {

constexpr const char* kDefaultKeyFile = "/etc/halvermoot/storedfield.key";

// Accepts decimal digits filling the whole text. Empty text, a sign, a space, trailing characters
// as in "12x" and a value too large for unsigned long all give nullopt.
std::optional<unsigned long> number(const std::string& text) {
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Empty parts in the middle are kept but one at the end is dropped: "a::b" gives three parts, "a:"
// gives one, and empty text gives none.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

// Reads one fault, either a bare kind such as "silent" or a kind with a number such as
// "delay:200". It changes just the field it names, so several faults can add up in one SimFault.
bool apply_fault(SimFault& fault, const std::string& text) {
    const auto colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    // The assignment is intended: it sets the flag and returns true.
    if (kind == "silent") return fault.silent = true;
    if (kind == "otherport") return fault.from_other_port = true;
    if (colon == std::string::npos) return false;
    auto value = number(text.substr(colon + 1));
    if (!value) return false;
    if (kind == "error")
        fault.error_word = static_cast<std::uint32_t>(*value);
    else if (kind == "sequence")
        fault.sequence = static_cast<std::uint16_t>(*value);
    else if (kind == "delay")
        fault.delay = std::chrono::milliseconds(*value);
    else if (kind == "truncate")
        fault.truncate_to = *value;
    else if (kind == "oversize")
        fault.oversize_by = *value;
    else if (kind == "fromdevice")
        fault.from_device = *value;
    else
        return false;
    return true;
}

// Six or eight hexadecimal byte pairs separated by ':'.
bool parse_identity(const std::string& text, std::array<std::uint8_t, 8>& bytes) {
    const auto parts = split(text, ':');
    if (parts.size() != 6 && parts.size() != 8) return false;
    // Filled apart from `bytes`, which stays untouched if a later pair is bad. With six pairs the
    // last two bytes are zero.
    std::array<std::uint8_t, 8> parsed{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        unsigned value = 0;
        const char* end = parts[i].data() + parts[i].size();
        auto [stop, ec] = std::from_chars(parts[i].data(), end, value, 16);
        // The length test refuses "a" and "00a", which from_chars would accept as numbers.
        if (ec != std::errc() || stop != end || parts[i].size() != 2) return false;
        parsed[i] = static_cast<std::uint8_t>(value);
    }
    bytes = parsed;
    return true;
}

// The data bytes of a settings block from the file at `path`, which must
// hold exactly `size` bytes: a block the console itself would write.
std::optional<std::vector<std::uint8_t>> block_file(const std::string& path, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than wanted, so a longer file shows up as a count of size + 1 and is refused
    // like a short one.
    std::vector<std::uint8_t> bytes(size + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) != size) return std::nullopt;
    bytes.resize(size);
    return bytes;
}

// The settings that take a text.
bool apply_text(SimDevice& d, const std::string& key, const std::string& value) {
    in_addr address{};
    // Tried for every key, but it matters just for those holding an address. The result is in
    // network byte order, as SimDevice keeps it.
    const bool is_address = inet_pton(AF_INET, value.c_str(), &address) == 1;
    if (key == "name") {
        d.name = value;
    } else if (key == "serial") {
        d.serial_text = value;
    } else if (key == "state") {
        d.state_text = value;
    } else if (key == "firmware") {
        d.firmware_text = value;
    } else if (key == "block1" || key == "block2") {
        auto block = block_file(value, key == "block1" ? kSimForm1DataSize : kSimForm2DataSize);
        // False means an unknown key as well as an unusable value; the caller does not tell them
        // apart.
        if (!block) return false;
        (key == "block1" ? d.block_form1 : d.block_form2) = std::move(*block);
    } else if (key == "mac") {
        return parse_identity(value, d.identity_bytes);
    } else if (key == "bound" && is_address) {
        d.bound_server = address.s_addr;
    } else if ((key == "static" || key == "gateway") && is_address) {
        (key == "static" ? d.static_address : d.gateway_address) = address.s_addr;
    } else if (key == "servers") {
        d.server_names = split(value, ':');
    } else if (key == "group" && !value.empty()) {
        // The first name is the group's and the rest are its servers: "Main:ts1:ts2" makes Main
        // with ts1 and ts2. The value is not empty here, so front() exists.
        auto names = split(value, ':');
        d.groups.push_back({names.front(), {names.begin() + 1, names.end()}});
    } else if (key == "mislabelled" && !value.empty()) {
        auto names = split(value, ':');
        d.groups.push_back({names.front(), {names.begin() + 1, names.end()}, true});
    } else if (key == "password" && value.size() < kKeldSetupPasswordSize) {
        // Cleared first, so that nothing of a longer earlier password remains. The size test
        // leaves at least one zero byte at the end.
        d.setup_password = {};
        std::copy(value.begin(), value.end(), d.setup_password.begin());
    } else if (key == "prefix" && value.size() == d.reply_prefix.size()) {
        std::copy(value.begin(), value.end(), d.reply_prefix.begin());
    } else if (key == "heads" && !value.empty()) {
        // Replaces the factory list: "312" makes the heads 3, 1, 2, in that order. A bad digit
        // leaves the list half filled, but parse_device() then discards the device.
        d.heads.clear();
        for (char c : value) {
            if (c < '0' || c > '3') return false;
            d.heads.push_back(static_cast<std::uint32_t>(c - '0'));
        }
    } else if (key == "rawheads" && !value.empty()) {
        // Any digit: head numbers a real Z610 never sends.
        d.heads.clear();
        for (char c : value) {
            if (c < '0' || c > '9') return false;
            d.heads.push_back(static_cast<std::uint32_t>(c - '0'));
        }
    } else {
        return false;
    }
    return true;
}

// The settings that take a number.
bool apply_number(SimDevice& d, const std::string& key, unsigned long n) {
    if (key == "build") {
        d.build_number = static_cast<std::uint32_t>(n);
    } else if (key == "markers") {
        d.name_markers = n != 0;
    } else if (key == "flags") {
        d.flags = static_cast<std::uint32_t>(n);
    } else if (key == "protection") {
        // The field has the opposite sense: protection=1 stores 0, and protection=0 stores 1.
        d.protection_off = n == 0 ? 1 : 0;
    } else if (key == "nogroups" && n == 1) {
        // Settings apply in order, so nogroups=1 followed by a group setting replaces the factory
        // groups, while the reverse order leaves none. A value other than 1 is refused.
        d.groups.clear();
    } else if (key == "noform2" && n == 1) {
        d.block_form2.reset();
    } else if (key.size() == 8 && key.starts_with("profile") && key[7] >= '0' && key[7] <= '2') {
        // The key's last character is the profile's index: profile1=504 sets the reply size of
        // profiles[1].
        d.profiles[static_cast<std::size_t>(key[7] - '0')].reply_size = n;
    } else {
        return false;
    }
    return true;
}

// Text keys come first, so name=123 stays a text. No key is in both functions, so a text key with
// a refused value fails in apply_number() too.
bool apply_setting(SimDevice& d, const std::string& key, const std::string& value) {
    if (apply_text(d, key, value)) return true;
    auto n = number(value);
    return n && apply_number(d, key, *n);
}

// A spec looks like p610@ADDRESS,name=desk,fault1=delay:200+otherport. The comma separates
// settings and so cannot occur inside a value.
std::optional<SimDevice> parse_device(const std::string& spec, unsigned number_of_device) {
    const auto parts = split(spec, ',');
    if (parts.empty()) return std::nullopt;
    const auto at = parts[0].find('@');
    if (at == std::string::npos) return std::nullopt;
    const std::string kind = parts[0].substr(0, at);
    in_addr address{};
    if (inet_pton(AF_INET, parts[0].substr(at + 1).c_str(), &address) != 1) return std::nullopt;
    SimDevice d;
    if (kind == "p610") {
        d = sim_p610(address.s_addr, number_of_device);
    } else if (kind == "z610") {
        d = sim_z610(address.s_addr, number_of_device);
    } else if (auto model = kind.starts_with("older:") ? number(kind.substr(6)) : std::nullopt) {
        // The model code follows the kind in decimal, as in older:NUMBER@ADDRESS.
        d = sim_older(address.s_addr, number_of_device, static_cast<std::uint32_t>(*model));
    } else {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // Splits at the first '=', so the value itself may contain more of them.
        const auto equals = parts[i].find('=');
        if (equals == std::string::npos) return std::nullopt;
        const std::string key = parts[i].substr(0, equals), value = parts[i].substr(equals + 1);
        if (key.starts_with("fault")) {
            // The request type is the rest of the key, 1 in "fault1". It must fit the 16-bit key
            // of the fault map; "fault" with no number is refused.
            auto type = number(key.substr(5));
            if (!type || *type > 0xFFFF) return std::nullopt;
            for (const std::string& f : split(value, '+')) {
                // The first fault for a type creates its entry, and later ones add to it, even
                // from a separate setting for the same type.
                if (!apply_fault(d.faults[static_cast<std::uint16_t>(*type)], f)) return std::nullopt;
            }
        } else if (!apply_setting(d, key, value)) {
            return std::nullopt;
        }
    }
    return d;
}

}  // namespace

// Returns nullopt exactly when it has set `error`. Port and seed defaults stay as they are unless
// an option replaces them.
std::optional<SimOptions> parse_sim_options(const std::vector<std::string>& args, std::string& error) {
    SimOptions options;
    options.key_file = kDefaultKeyFile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        // No option stands alone, so a last argument without a partner is an error whatever it is.
        if (i + 1 >= args.size()) {
            error = "missing value after " + option;
            return std::nullopt;
        }
        const std::string& value = args[++i];
        // Tried on every value, but just the two port options look at it.
        auto port = number(value);
        if (option == "--device") {
            // Devices are numbered from 1 in the order given, which decides their generated names,
            // serials and identity bytes.
            auto d = parse_device(value, static_cast<unsigned>(options.config.devices.size() + 1));
            if (!d) {
                error = "cannot read device " + value;
                return std::nullopt;
            }
            options.config.devices.push_back(std::move(*d));
        } else if (option == "--boot-name") {
            options.config.boot_server_name = value;
        } else if (in_addr a{}; option == "--boot-address" && inet_pton(AF_INET, value.c_str(), &a) == 1) {
            options.config.boot_address = a.s_addr;
        } else if (option == "--key-file") {
            options.key_file = value;
        } else if ((option == "--port" || option == "--boot-port") && port && *port <= 0xFFFF) {
            (option == "--port" ? options.config.device_port : options.config.boot_port) =
                static_cast<std::uint16_t>(*port);
        } else {
            // Reached by an unknown option as well as by a known one whose address or port did not
            // parse.
            error = "cannot read " + option + " " + value;
            return std::nullopt;
        }
    }
    // A boot server without devices is enough to run; --boot-address without --boot-name is not.
    if (options.config.devices.empty() && !options.config.boot_server_name) {
        error = "nothing to simulate: give --device or --boot-name";
        return std::nullopt;
    }
    return options;
}

}  // namespace devsim
