// What one udev event of a USB block device asks of the daemon, decided from
// the event's environment alone (udev hands the event over as variables).
#pragma once

#include <functional>
#include <string>
#include <variant>

namespace hvsessionctl {

// TerminalServer USBMount with its four texts, in call order.
struct UdevMount {
    std::string device;
    std::string usb_path;
    std::string label;
    std::string file_system;
};

// TerminalServer USBUmount of a device node (the user name is always empty).
struct UdevUmount {
    std::string device;
};

using UdevCall = std::variant<std::monostate, UdevMount, UdevUmount>;

// The value of an environment variable, nullptr when it is unset.
using EnvLookup = std::function<const char*(const char*)>;

// The call the event asks for; monostate when it asks for none. An "add"
// without any USB path (only a hand-made environment lacks DEVPATH) asks for
// none: the daemon could not tell whose volume it is.
UdevCall udev_event_call(const EnvLookup& env);

}  // namespace hvsessionctl
