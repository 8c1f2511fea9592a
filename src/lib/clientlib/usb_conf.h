// The USB assignment file module shared by the console and the host tools:
// lookups and edits of usb.conf and the walks of the sysfs USB tree that go
// with them. The paths it writes and compares are always the logical
// "/sys/bus/usb/devices/..." forms; `UsbConfFiles::root` only moves where
// the file system is read, so that tests can pass a tree of their own.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "clientlib/usb_settings.h"

// Room of a path list and of a descriptor list.
constexpr std::size_t kUsbListSlots = 64;
constexpr int kUsbHidClass = 3;

struct UsbConfFiles {
    std::string conf = kUsbConfPath;
    std::string root;  // prefix of every sysfs and /dev access, "" on a host
};

// Paths in scan order, at most kUsbListSlots.
using UsbPathList = std::vector<std::string>;
// Opened descriptors from the first slot on, ended by the first 0.
using UsbFdList = std::array<int, kUsbListSlots>;

// Deletes the file under its lock: 0, or -1 when it cannot be deleted.
int usb_conf_remove(const UsbConfFiles& files = {});
// A path under /sys/devices/ rewritten under "/sys/bus/usb/devices/" from its
// first "usb" on; any other path unchanged.
std::string usb_sysfs_bus_path(const std::string& path);
// The code of the first line for the path, with or without a serial; 0 when
// there is none.
int usb_conf_lookup(const std::string& path, const UsbConfFiles& files = {});
bool usb_conf_is_assigned(const std::string& path, int code, const UsbConfFiles& files = {});
// The serial of the path's root hub, or kUsbNoSerial.
std::string usb_root_serial(const std::string& path, const UsbConfFiles& files = {});
// Adds a line for the path under the file's lock; false when the path
// already has a non-zero code or the line cannot be written.
bool usb_conf_append(const std::string& path, int code, const UsbConfFiles& files = {});
// The bus number of the root hub carrying the serial and its path in `out`,
// or 0 with `out` empty.
int usb_find_root_by_serial(const std::string& serial, std::string& out, const UsbConfFiles& files = {});
// Moves the path onto the root hub that carries the serial today: 0, or -1
// with the path unchanged when no hub carries it.
int usb_rebase_path(const std::string& serial, std::string& path, const UsbConfFiles& files = {});
// Adds the interfaces of the class found at or below the node to the list.
void usb_scan_interface_class(const std::string& path, int interface_class, UsbPathList& list,
                              const UsbConfFiles& files = {});
// The interfaces of the class below every node assigned to the code (lines
// with or without a serial).
UsbPathList usb_conf_station_paths(int code, int interface_class, const UsbConfFiles& files = {});
// The input event nodes of the HID interfaces below the code's nodes, opened
// read-only and non-blocking.
UsbFdList usb_open_station_input_events(int code, const UsbConfFiles& files = {});
// 1 and "/dev/input/eventN" in `out` for the interface's event node, or 0.
int find_input_event_node(const std::string& dir, std::string& out, const UsbConfFiles& files = {});
void close_fd_list(UsbFdList& list);
// Replaces the file whole with `text` (a temporary file beside it, renamed
// over it), keeping the mode and owner of the old file; a new one gets 0644.
// The caller holds the file's ConfigFileLock.
bool usb_conf_replace(const std::string& text, const UsbConfFiles& files = {});
void free_path_list(UsbPathList& list);

// Collects the lines of one whole save and replaces the file once, under its
// lock, so that a reader sees either the old or the new file, never a part.
class UsbConfWriter {
public:
    explicit UsbConfWriter(UsbConfFiles files = {}) : files_(std::move(files)) {}
    // False for a path that this save already holds.
    bool Add(const std::string& path, int code);
    // Writes the lines (mode 0644), or removes the file when none was added.
    bool Commit();

private:
    UsbConfFiles files_;
    std::vector<std::string> paths_;
    std::string text_;
};
