// The processor's instruction-set features as the JPEG build choice counts
// them, read from the kernel's processor description.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr const char* kCpuinfoPath = "/proc/cpuinfo";

// The choice mask of the first processor's "flags" line in text (which ends
// at its first zero byte); 0 when there is no such line.
uint64_t cpuinfo_probe_text(std::string_view text);
// The same over the file at path; 0 when it cannot be read.
uint64_t cpuinfo_probe(const std::string& path = kCpuinfoPath);
