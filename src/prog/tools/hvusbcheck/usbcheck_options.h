// The command line of hvusbcheck.
#pragma once

#include <optional>
#include <string>

#include "clientlib/usb_settings.h"

struct UsbCheckOptions {
    std::string file = kUsbConfPath;
    bool test = false;         // -t: check the serials, change nothing
    bool add_serials = false;  // -a: two-field lines come back with their serial
};

// Nothing when the usage text is due: an unknown option, a lone "-", "-f"
// without a name or with a name too long for a line of the file. Arguments
// that do not begin with "-" are passed over; of an option only its second
// character counts ("-ta" is "-t").
std::optional<UsbCheckOptions> parse_usbcheck_options(int argc, const char* const* argv);

// The usage text, on standard output, with the name the program was run as.
void print_usbcheck_usage(const char* program);
