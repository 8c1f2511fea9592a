// The one reader of usb.conf lines, shared by the console's file module, the
// host tools and the daemon's USB mounting, so that every program sees the
// same assignments in the same file.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// At most this many characters of one line are read; a longer line is no
// assignment and is skipped whole.
constexpr std::size_t kUsbConfLineMax = 4079;

struct UsbConfLine {
    std::string path;
    int code = 0;
    std::string serial;
    // How many of path, code and serial were read, in that order; a code
    // that is no decimal integer ends the count at 1.
    int fields = 0;
    bool too_long = false;  // longer than kUsbConfLineMax, nothing read
};

// An owner code as the files give it: signed decimal, nothing else around it.
std::optional<int> parse_usb_owner(const std::string& text);

// Splits a line at any run of blanks (the tools write wider spacing).
UsbConfLine parse_usb_conf_line(std::string_view line);

// Hands each line of the file to `visit` with its number (from 1); blank
// lines are passed over. `visit` answers false to stop. False when the file
// cannot be opened or a read fails.
bool for_each_usb_conf_line(const std::string& file, const std::function<bool(int, const UsbConfLine&)>& visit);

// Every line of the file in order, blank ones included (with no fields), for
// a tool that counts and rewrites them all; none when it cannot be opened or
// read to its end (a folder, an I/O error), so that no rewrite loses lines.
std::optional<std::vector<UsbConfLine>> read_usb_conf_lines(const std::string& file);
