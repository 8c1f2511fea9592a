// The file that drives the fake device library and the fake device nodes:
// "key=value" lines, named by HV_FAKE_DEVLIB (a test setting; the device's
// own library reads its firmware's profiles instead).
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace hvdevfake {

inline std::optional<std::map<std::string, std::string>> read_fake_device_file() {
    const char* path = std::getenv("HV_FAKE_DEVLIB");
    if (!path) return std::nullopt;
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos || line[0] == '#') continue;
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

inline std::string value_or(const std::map<std::string, std::string>& values, const std::string& key,
                            const std::string& fallback = "") {
    const auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

inline unsigned long number_or(const std::map<std::string, std::string>& values, const std::string& key,
                               unsigned long fallback) {
    const auto it = values.find(key);
    return it == values.end() ? fallback : std::strtoul(it->second.c_str(), nullptr, 0);
}

}  // namespace hvdevfake
