/*
 * Turns the kernel's processor description into a mask of instruction-set feature bits. Reading
 * the file is separate from parsing, so the parser also runs on text from elsewhere. Parsing
 * narrows step by step: the first processor's block, its "flags" line, the words after the colon,
 * each looked up in a pattern table and ORed into the mask.
 */
#include "cpuinfo_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "jpeg_table.h"

namespace {

// Parts of text between separators, empty parts dropped.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find(separator, begin);
        // The last part runs to the end of the text; begin then lands beyond it and the loop ends.
        if (end == std::string_view::npos) end = text.size();
        if (end > begin) parts.push_back(text.substr(begin, end - begin));
        begin = end + separator.size();
    }
    return parts;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

struct FeaturePattern {
    std::string_view name;
    bool whole;  // anchored at both ends, else a prefix
    uint64_t bit;
};

// "^mmx$", "^3dnow$", "^sse$", "^sse2", "^sse4_1": the last two are prefixes.
constexpr std::array<FeaturePattern, 5> kPatterns{{
    {"mmx", true, kCpuMmx},
    {"3dnow", true, kCpu3dnow},
    {"sse", true, kCpuSse},
    {"sse2", false, kCpuSse2},
    {"sse4_1", false, kCpuSse41},
}};

// "sse2" does not count as "sse", which must match whole, while a longer word beginning with
// "sse4_1" still gives that bit.
uint64_t feature_of(std::string_view token) {
    for (const FeaturePattern& p : kPatterns) {
        if (p.whole ? token == p.name : token.starts_with(p.name)) return p.bit;
    }
    return 0;
}

std::string_view flag_text(std::string_view first_processor) {
    for (std::string_view line : split(first_processor, "\n")) {
        const auto fields = split(line, ":");
        // The key is padded with tabs before the colon, hence the trim.
        if (!fields.empty() && trim(fields[0]) == "flags") return fields.size() > 1 ? fields[1] : std::string_view{};
    }
    return {};
}

}  // namespace

uint64_t cpuinfo_probe_text(std::string_view text) {
    // Without a zero byte find gives npos, and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    const auto processors = split(text, "\n\n");
    if (processors.empty()) return 0;
    uint64_t mask = 0;
    for (std::string_view token : split(flag_text(processors.front()), " ")) mask |= feature_of(trim(token));
    return mask;
}

uint64_t cpuinfo_probe(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // The kernel reports a size of 0 for it: read to the end.
    std::string text;
    std::array<char, 4096> chunk;
    ssize_t got;
    while ((got = ::read(fd, chunk.data(), chunk.size())) > 0) text.append(chunk.data(), size_t(got));
    ::close(fd);
    // A read that fails midway discards the text, since a cut flags line would give an incomplete
    // mask.
    if (got < 0) return 0;
    return cpuinfo_probe_text(text);
}
