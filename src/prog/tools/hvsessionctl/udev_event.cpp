/*
 * Decides from an event's variables whether to mount, unmount or do nothing, without calling the
 * daemon itself. udev_event_call reads the device and the action, and add_event applies the
 * stricter tests for a new volume. Variables are read only through the lookup, whose pointers must
 * stay valid until the result has copied them into its strings.
 */
#include "udev_event.h"

#include <cstring>

namespace hvsessionctl {

namespace {

constexpr const char* kDefaultLabel = "PENDRIVE";

// An unset variable never equals a word.
bool is(const char* value, const char* word) { return value != nullptr && std::strcmp(value, word) == 0; }

bool has_text(const char* value) { return value != nullptr && *value != '\0'; }

std::string volume_label(const EnvLookup& env) {
    for (const char* name : {"ID_FS_LABEL", "ID_MODEL", "ID_VENDOR"}) {
        // Empty values are passed over like unset ones: an empty ID_FS_LABEL with ID_MODEL "Stick"
        // gives "Stick".
        if (const char* value = env(name); has_text(value)) return value;
    }
    return kDefaultLabel;
}

UdevCall add_event(const EnvLookup& env, const char* device) {
    const char* file_system = env("ID_FS_TYPE");
    // ID_FS_TYPE only has to be set, while the other two must match exactly, so an event for the
    // whole disk asks for nothing.
    if (file_system == nullptr || !is(env("ID_TYPE"), "disk") || !is(env("DEVTYPE"), "partition")) return {};
    const char* usb_path = env("PHYSDEVPATH");
    if (usb_path == nullptr) usb_path = env("DEVPATH");
    if (usb_path == nullptr) return {};
    return UdevMount{device, usb_path, volume_label(env), file_system};
}

}  // namespace

UdevCall udev_event_call(const EnvLookup& env) {
    const char* device = env("DEVNAME");
    if (device == nullptr) return {};
    const char* action = env("ACTION");
    if (is(action, "add")) return add_event(env, device);
    // A removal is not filtered by ID_TYPE or DEVTYPE: the node may already be gone.
    if (is(action, "remove") && env("ID_FS_TYPE") != nullptr) return UdevUmount{device};
    // Other actions, such as "change", and an unset ACTION end here.
    return {};
}

}  // namespace hvsessionctl
