// The name under which the boot server answers devices and the console, read
// once at start: key "name" of group "bootserver" in korrel.conf, else the
// first word of the host-name file, else the host name; at most 64 bytes.
#pragma once

#include <cstddef>
#include <string>

inline constexpr size_t kServerNameMaxBytes = 64;
inline constexpr const char* kHostnameFilePath = "/etc/HOSTNAME";

std::string read_server_name(const std::string& config_path, const std::string& hostname_path);
