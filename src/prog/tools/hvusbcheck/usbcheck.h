// Checks and repairs of usb.conf against the USB tree of the running host:
// bus numbers change between boots, the serials of the root hubs do not.
#pragma once

#include <string>
#include <vector>

#include "clientlib/usb_conf.h"
#include "clientlib/usb_conf_line.h"

struct UsbCheckCount {
    int errors = 0;
    int entries = 0;  // every line read, blank ones included
};

// Test mode: a line with fields whose serial differs from the one its root
// hub reports today is an error, and so is a line too long to read; blank
// lines never are.
UsbCheckCount usb_check_serials(const std::vector<UsbConfLine>& lines, const UsbConfFiles& files = {});

// Rewrite mode: the new text of the file. Every line with path, code and
// serial is kept, moved onto the root hub that carries its serial today
// (unchanged when none does); lines without a serial of their own ("no_serial",
// the access devices' virtual host controller) are dropped, and so are
// two-field lines unless `add_serials` gives them their root hub's serial.
std::string usb_rewrite_lines(const std::vector<UsbConfLine>& lines, bool add_serials, const UsbConfFiles& files = {});
