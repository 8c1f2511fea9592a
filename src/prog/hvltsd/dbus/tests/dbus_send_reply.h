// The reply of `dbus-send --print-reply` read back into values, so tests
// compare what the caller received: integers, booleans and byte arrays.
#pragma once

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace hvtest {

struct BusValue {
    enum class Kind { kNumber, kBool, kBytes };
    Kind kind = Kind::kNumber;
    int64_t number = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const BusValue&) const = default;
};

inline BusValue bus_int(int64_t value) { return {BusValue::Kind::kNumber, value, {}}; }
inline BusValue bus_bool(bool value) { return {BusValue::Kind::kBool, value ? 1 : 0, {}}; }
inline BusValue bus_bytes(std::vector<uint8_t> bytes) { return {BusValue::Kind::kBytes, 0, std::move(bytes)}; }
// The UTF-16LE units of an ASCII text, with a terminator when asked.
inline BusValue bus_wide(const std::string& text, bool terminated) {
    std::vector<uint8_t> bytes;
    for (char c : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
    if (terminated) bytes.insert(bytes.end(), {0, 0});
    return bus_bytes(std::move(bytes));
}
inline BusValue bus_u32_bytes(uint32_t value) {
    return bus_bytes({static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                      static_cast<uint8_t>(value >> 24)});
}

inline std::ostream& operator<<(std::ostream& out, const BusValue& value) {
    if (value.kind == BusValue::Kind::kBytes) {
        out << "bytes[";
        for (uint8_t b : value.bytes) out << ' ' << static_cast<int>(b);
        return out << " ]";
    }
    return out << (value.kind == BusValue::Kind::kBool ? "bool " : "") << value.number;
}

// The dbus-send command line of a call of `service`'s `member` ("StationServer",
// ...) on `bus` ("--system" or "--bus=ADDRESS").
inline std::vector<std::string> dbus_send_argv(const std::string& bus, const std::string& service,
                                               const std::string& member, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"dbus-send",
                                     bus,
                                     "--print-reply",
                                     "--reply-timeout=20000",
                                     "--dest=com.Halvermoot." + service,
                                     "/com/Halvermoot/" + service,
                                     "com.Halvermoot." + service + "." + member};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// The values of a reply in order; the header line is skipped.
inline std::vector<BusValue> parse_dbus_send(const std::string& out) {
    std::vector<BusValue> values;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);  // "method return time=..."
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string type;
        words >> type;
        if (type == "int32" || type == "uint32") {
            int64_t number = 0;
            words >> number;
            values.push_back(bus_int(number));
        } else if (type == "boolean") {
            std::string word;
            words >> word;
            values.push_back(bus_bool(word == "true"));
        } else if (type == "array") {
            BusValue bytes = bus_bytes({});
            const size_t quote = line.find('"');
            if (quote != std::string::npos) {
                // Printable bytes come as a quoted text, a final zero as " + \0".
                const size_t end = line.rfind('"');
                for (size_t i = quote + 1; i < end; ++i) bytes.bytes.push_back(static_cast<uint8_t>(line[i]));
                if (line.find("+ \\0", end) != std::string::npos) bytes.bytes.push_back(0);
            } else {
                while (std::getline(lines, line) && line.find(']') == std::string::npos) {
                    std::istringstream hex(line);
                    unsigned byte = 0;
                    while (hex >> std::hex >> byte) bytes.bytes.push_back(static_cast<uint8_t>(byte));
                }
            }
            values.push_back(std::move(bytes));
        }
    }
    return values;
}

}  // namespace hvtest
