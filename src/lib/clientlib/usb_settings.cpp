#include "clientlib/usb_settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sys/log.h"

std::optional<int> parse_usb_owner(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    long value = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

namespace {

std::optional<UsbPortAssignment> parse_line(const std::string& line) {
    std::istringstream fields(line);
    UsbPortAssignment entry;
    std::string owner;
    if (!(fields >> entry.sysfs_path >> owner >> entry.serial)) return std::nullopt;
    const std::string prefix = kUsbSysfsPrefix;
    if (entry.sysfs_path.size() <= prefix.size() || entry.sysfs_path.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    auto code = parse_usb_owner(owner);
    if (!code) return std::nullopt;
    entry.owner = *code;
    return entry;
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

}  // namespace

std::vector<UsbPortAssignment> read_usb_conf(const std::string& path) {
    std::vector<UsbPortAssignment> entries;
    std::ifstream in(path);
    if (!in) return entries;
    std::size_t total = 0;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        total += line.size() + 1;
        if (total > kUsbConfMaxBytes) {
            HV_LOG(LOG_LEVEL_ERROR, "%s is larger than %zu bytes, the rest is ignored", path.c_str(), kUsbConfMaxBytes);
            break;
        }
        if (blank(line)) continue;
        if (auto entry = parse_line(line)) {
            entries.push_back(std::move(*entry));
        } else {
            HV_LOG(LOG_LEVEL_WARN, "%s line %d is no USB port assignment, ignored", path.c_str(), number);
        }
    }
    return entries;
}

std::optional<int> read_usb_default(const std::string& korrel_conf_path) {
    int value = 0;
    if (!configFileKorrel(korrel_conf_path).GetInt(kUsbDefaultGroup, kUsbDefaultKey, &value)) return std::nullopt;
    return value;
}
