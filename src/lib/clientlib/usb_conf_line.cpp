/*
 * Turns the assignment file into parsed lines through one bounded reader, scan_lines, which cuts
 * the file at newlines and gives each piece to parse_usb_conf_line. for_each_usb_conf_line passes
 * the results on without the blank lines, while read_usb_conf_lines collects them all. The field
 * count tells a caller how much of a line could be used.
 */
#include "clientlib/usb_conf_line.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view next_field(std::string_view& rest) {
    // From " /a  5" this returns "/a" and leaves "  5" in `rest`. An empty result means that only
    // blanks, or nothing, remained.
    const std::size_t begin = rest.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(begin);
    const std::size_t end = std::min(rest.find_first_of(kBlanks), rest.size());
    std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
}

}  // namespace

std::optional<int> parse_usb_owner(const std::string& text) {
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would spoil
    // a good number.
    errno = 0;
    char* end = nullptr;
    long value = strtol(text.c_str(), &end, 10);
    // Empty text needs its own test: strtol answers 0 for it and leaves `end` on the terminating
    // zero, which looks like a complete number.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

UsbConfLine parse_usb_conf_line(std::string_view line) {
    UsbConfLine parsed;
    if (line.size() > kUsbConfLineMax) {
        parsed.too_long = true;
        return parsed;
    }
    std::string_view rest = line;
    const std::string_view path = next_field(rest);
    if (path.empty()) return parsed;
    parsed.path = path;
    parsed.fields = 1;
    // strtol needs a terminating zero, which a view into the line does not have, hence the copy.
    const auto code = parse_usb_owner(std::string(next_field(rest)));
    if (!code) return parsed;
    parsed.code = *code;
    parsed.fields = 2;
    const std::string_view serial = next_field(rest);
    if (serial.empty()) return parsed;
    parsed.serial = serial;
    parsed.fields = 3;
    return parsed;
}

namespace {

// Hands each line, blank ones too, to `visit` with its number (from 1);
// false when the file cannot be opened or a read fails.
bool scan_lines(const std::string& file, const std::function<bool(int, const UsbConfLine&)>& visit) {
    std::unique_ptr<FILE, decltype(&fclose)> in(fopen(file.c_str(), "re"), &fclose);
    if (!in) return false;
    std::string line;
    int number = 0;
    bool more = true;
    while (more) {
        line.clear();
        bool too_long = false;
        int c;
        // Bounded read: the characters past the limit are dropped, not kept
        // for a line of their own.
        while ((c = getc(in.get())) != EOF && c != '\n') {
            // Up to 4080 characters are kept, one more than the limit, so the parser sees that a
            // line of exactly 4080 is too long. Longer ones are marked here.
            if (line.size() <= kUsbConfLineMax) {
                line.push_back(static_cast<char>(c));
            } else {
                too_long = true;
            }
        }
        more = c != EOF;
        // The newline at the end of the file starts no further line, but a last line without a
        // newline is still visited.
        if (!more && line.empty() && !too_long) break;
        ++number;
        UsbConfLine parsed = parse_usb_conf_line(line);
        parsed.too_long = parsed.too_long || too_long;
        // A stop asked for by the visitor is no failure, so the answer is true even though the
        // rest was not read.
        if (!visit(number, parsed)) return true;
    }
    return !ferror(in.get());
}

}  // namespace

bool for_each_usb_conf_line(const std::string& file, const std::function<bool(int, const UsbConfLine&)>& visit) {
    return scan_lines(file, [&](int number, const UsbConfLine& line) {
        // Overlong lines have no fields either, but they are still passed on so that the visitor
        // can report them. Blank lines keep their place in the numbering.
        return (line.fields == 0 && !line.too_long) || visit(number, line);
    });
}

std::optional<std::vector<UsbConfLine>> read_usb_conf_lines(const std::string& file) {
    std::vector<UsbConfLine> lines;
    if (!scan_lines(file, [&](int, const UsbConfLine& line) {
            lines.push_back(line);
            return true;
        })) {
        // Lines gathered before a read error are given up, so the caller cannot take a part for
        // the whole file.
        return std::nullopt;
    }
    return lines;
}
