/*
 * Queries and edits the text file that ties USB nodes to owner codes, and walks sysfs to turn
 * those nodes into interfaces and opened event devices. Paths are first brought to their
 * /sys/bus/usb form, so that lookup, append and UsbConfWriter compare like with like. A code leads
 * to its lines, a line's node is scanned recursively for interfaces of one class, and an interface
 * leads to its event node. The root hub serial in a line lets usb_rebase_path follow a hub whose
 * bus number changed. Append, remove and Commit take the file lock themselves.
 */
#include "clientlib/usb_conf.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "clientlib/usb_conf_line.h"
#include "config/atomic_file.h"
#include "config/file_lock.h"

namespace {

constexpr std::string_view kSysDevices = "/sys/devices/";
constexpr std::string_view kInputEvent = "input:event";
constexpr std::string_view kEventNode = "/dev/input/event";
// The room of an event node name: 255 bytes with its terminating zero.
constexpr std::size_t kEventNodeMax = 254;

// The first line of a small attribute file, at most kUsbConfLineMax bytes.
std::optional<std::string> read_first_line(const std::string& file) {
    std::unique_ptr<FILE, decltype(&fclose)> in(fopen(file.c_str(), "re"), &fclose);
    if (!in) return std::nullopt;
    char buffer[kUsbConfLineMax + 1];
    // The newline stays in the result. The callers cope with it: strtol stops there, and
    // usb_root_serial cuts at the first blank.
    if (!fgets(buffer, sizeof buffer, in.get())) return std::nullopt;
    return std::string(buffer);
}

std::optional<long> read_hex_attribute(const std::string& file) {
    auto line = read_first_line(file);
    if (!line) return std::nullopt;
    // Text without hex digits gives 0, not none; only an unreadable or empty file gives none. "09"
    // followed by a newline gives 9.
    return strtol(line->c_str(), nullptr, 16);
}

bool exists(const std::string& file) { return access(file.c_str(), F_OK) == 0; }

// Directory entries in name order, so that scans do not depend on readdir.
std::vector<std::string> entries_of(const std::string& dir) {
    std::vector<std::string> names;
    struct Closer {
        void operator()(DIR* d) const { closedir(d); }
    };
    std::unique_ptr<DIR, Closer> d(opendir(dir.c_str()));
    if (!d) return names;
    while (const dirent* entry = readdir(d.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A path that can stand as the first field of a line and be read back so.
bool writable_path(const std::string& path) {
    // The cap is 4079 / 2 = 2039 bytes, which leaves 2040 characters of a readable line for the
    // code, the serial and the blanks between them.
    if (path.empty() || path.size() > kUsbConfLineMax / 2) return false;
    // A blank inside the path would make the line parser end the path there and take the rest for
    // the code.
    return std::none_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

std::string format_line(const std::string& path, int code, const std::string& serial) {
    return path + " " + std::to_string(code) + " " + serial + "\n";
}

// The bus number of a "usbN" root hub entry, or 0.
int bus_number(const std::string& name) {
    // "usb3" gives 3, while "usb" alone is too short. At most 12 characters means at most nine
    // digits, so the strtol below cannot overflow.
    if (name.size() < 4 || name.compare(0, 3, "usb") != 0 || name.size() > 12) return 0;
    if (name.find_first_not_of("0123456789", 3) != std::string::npos) return 0;
    const long number = strtol(name.c_str() + 3, nullptr, 10);
    return number > 0 && number <= 1'000'000 ? static_cast<int>(number) : 0;
}

}  // namespace

int usb_conf_remove(const UsbConfFiles& files) {
    ConfigFileLock lock(files.conf);
    if (!lock.Held()) return -1;
    // A file that does not exist also gives -1 here, whereas UsbConfWriter::Commit takes that case
    // as success.
    return unlink(files.conf.c_str()) == 0 ? 0 : -1;
}

std::string usb_sysfs_bus_path(const std::string& path) {
    const std::size_t usb = path.find("usb");
    if (usb == std::string::npos || path.find(kSysDevices) == std::string::npos) return path;
    // "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2" becomes "/sys/bus/usb/devices/usb1/1-2":
    // everything ahead of the first "usb" is replaced by the prefix.
    return kUsbSysfsPrefix + path.substr(usb);
}

int usb_conf_lookup(const std::string& path, const UsbConfFiles& files) {
    const std::string wanted = usb_sysfs_bus_path(path);
    int code = 0;
    // A line needs no serial: path and code are the assignment.
    for_each_usb_conf_line(files.conf, [&](int, const UsbConfLine& line) {
        // The scan ends at the first line that has a code for the path, so later lines for the
        // same path have no effect.
        if (line.fields < 2 || line.path != wanted) return true;
        code = line.code;
        return false;
    });
    return code;
}

bool usb_conf_is_assigned(const std::string& path, int code, const UsbConfFiles& files) {
    // A path without a line looks up as 0, so asking for code 0 is also true for a path the file
    // does not mention.
    return usb_conf_lookup(path, files) == code;
}

std::string usb_root_serial(const std::string& path, const UsbConfFiles& files) {
    // The search skips "/sys/bus/", which holds the "usb" of "/sys/bus/usb/".
    constexpr std::size_t kSearchFrom = 10;
    const std::string copy = path.substr(0, kUsbConfLineMax);
    if (copy.size() <= kSearchFrom) return kUsbNoSerial;
    const std::size_t usb = copy.find("usb", kSearchFrom);
    if (usb == std::string::npos) return kUsbNoSerial;
    // For "/sys/bus/usb/devices/usb1/1-2" the search finds "usb1" at index 21 and the hub ends
    // before the next slash, giving "/sys/bus/usb/devices/usb1". When no slash follows, the whole
    // path is the hub.
    const std::string hub = copy.substr(0, copy.find('/', usb));
    auto line = read_first_line(files.root + hub + "/serial");
    if (!line) return kUsbNoSerial;
    // The serial has to stay one field of the line, so it is cut at the first blank, control or
    // non-ASCII byte; this also removes the newline.
    const auto end = std::find_if(line->begin(), line->end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= ' ' || byte >= 128;
    });
    std::string serial(line->begin(), end);
    // An empty serial would leave the line with two fields.
    return serial.empty() ? kUsbNoSerial : serial;
}

bool usb_conf_append(const std::string& path, int code, const UsbConfFiles& files) {
    const std::string bus_path = usb_sysfs_bus_path(path);
    if (!writable_path(bus_path)) return false;
    ConfigFileLock lock(files.conf);
    // The lookup is made with the lock held, so that no other holder of the lock can add the path
    // between this test and the write.
    if (!lock.Held() || usb_conf_lookup(bus_path, files) != 0) return false;
    const std::string line = format_line(bus_path, code, usb_root_serial(bus_path, files));
    const int fd = open(files.conf.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const ssize_t written = write(fd, line.data(), line.size());
    const bool closed = close(fd) == 0;
    // A short write counts as a failure, and so does a failing close, which can be where a write
    // error first shows.
    return written == static_cast<ssize_t>(line.size()) && closed;
}

int usb_find_root_by_serial(const std::string& serial, std::string& out, const UsbConfFiles& files) {
    out.clear();
    // Bus numbers may have gaps, so every root hub is asked, lowest first.
    std::vector<int> buses;
    for (const std::string& name : entries_of(files.root + kUsbSysfsPrefix)) {
        if (int number = bus_number(name)) buses.push_back(number);
    }
    // Name order would put "usb10" ahead of "usb2"; sorting the numbers puts 2 first.
    std::sort(buses.begin(), buses.end());
    for (int number : buses) {
        const std::string hub = kUsbSysfsPrefix + ("usb" + std::to_string(number));
        // Hubs can share an answer, and the lowest bus number wins. In particular, kUsbNoSerial as
        // the wanted serial matches the first hub that has no usable serial.
        if (usb_root_serial(hub, files) == serial) {
            out = hub;
            return number;
        }
    }
    return 0;
}

int usb_rebase_path(const std::string& serial, std::string& path, const UsbConfFiles& files) {
    const std::string bus_path = usb_sysfs_bus_path(path);
    std::string hub;
    const int number = usb_find_root_by_serial(serial, hub, files);
    if (number == 0) return -1;
    std::string result = hub;
    if (bus_path != hub) {
        // Each component below the root takes the new bus number before its "-".
        for (std::size_t dash = bus_path.find('-'); dash != std::string::npos; dash = bus_path.find('-', dash + 1)) {
            // With the serial now on usb3, ".../usb1/1-2/1-2.4" is rebuilt as ".../usb3", then
            // "/3-2", then "/3-2.4". The digits before each dash are dropped, and the piece from
            // the dash up to the next slash is kept.
            const std::size_t end = bus_path.find('/', dash);
            result += "/" + std::to_string(number) + bus_path.substr(dash, end - dash);
        }
    }
    path = result.substr(0, kUsbConfLineMax);
    return 0;
}

void usb_scan_interface_class(const std::string& path, int interface_class, UsbPathList& list,
                              const UsbConfFiles& files) {
    // Each level of the recursion lengthens the path, so this also bounds its depth.
    if (path.size() > kUsbConfLineMax) return;
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string here = files.root + path;
    if (exists(here + "/bDeviceClass")) {
        // An unreadable class becomes -1, which is not 0, so the node is searched for child
        // devices rather than for interfaces.
        const long device_class = read_hex_attribute(here + "/bDeviceClass").value_or(-1);
        std::string pattern;
        if (device_class == 0) {
            pattern = name + ":*";  // classes are given per interface
        } else if (name.compare(0, 3, "usb") == 0) {
            pattern = name.substr(3) + "-*";  // the devices on a root hub's ports
        } else {
            pattern = name + ".*";  // the devices on a hub's ports
        }
        // One walk down the tree: "usb1" looks for "1-*" and finds "1-2"; a hub "1-2" looks for
        // "1-2.*" and finds "1-2.4"; a device "1-2.4" of class 0 looks for "1-2.4:*" and finds the
        // interface "1-2.4:1.0".
        for (const std::string& entry : entries_of(here)) {
            if (fnmatch(pattern.c_str(), entry.c_str(), 0) == 0) {
                usb_scan_interface_class(path + "/" + entry, interface_class, list, files);
            }
        }
    } else if (exists(here + "/bInterfaceClass")) {
        // An attribute that cannot be read equals no class. Once the list is full, the walk goes
        // on but adds nothing.
        if (read_hex_attribute(here + "/bInterfaceClass") == interface_class && list.size() < kUsbListSlots) {
            list.push_back(path);
        }
    }
}

UsbPathList usb_conf_station_paths(int code, int interface_class, const UsbConfFiles& files) {
    UsbPathList list;
    for_each_usb_conf_line(files.conf, [&](int, const UsbConfLine& line) {
        if (line.fields >= 2 && line.code == code) usb_scan_interface_class(line.path, interface_class, list, files);
        return true;
    });
    return list;
}

UsbFdList usb_open_station_input_events(int code, const UsbConfFiles& files) {
    UsbFdList fds{};
    UsbPathList paths = usb_conf_station_paths(code, kUsbHidClass, files);
    std::size_t slot = 0;
    for (const std::string& path : paths) {
        // With all slots filled there is no 0 left to end the list, so readers have to stop at the
        // array's end as well.
        if (slot == fds.size()) break;
        std::string node;
        if (!find_input_event_node(path, node, files)) {
            // Clears a -1 that an earlier failed open may have left in this slot.
            fds[slot] = 0;
            continue;
        }
        // A node that fails to open leaves -1 for the next one to replace.
        fds[slot] = open((files.root + node).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The slot moves on only after a successful open, which keeps the good descriptors
        // together at the front.
        if (fds[slot] >= 0) ++slot;
    }
    free_path_list(paths);
    return fds;
}

int find_input_event_node(const std::string& dir, std::string& out, const UsbConfFiles& files) {
    for (const std::string& name : entries_of(files.root + dir)) {
        if (name.compare(0, kInputEvent.size(), kInputEvent) == 0) {
            // "input:event5" becomes "/dev/input/event5". The first match in name order is taken.
            out = (std::string(kEventNode) + name.substr(kInputEvent.size())).substr(0, kEventNodeMax);
            return 1;
        }
    }
    return 0;
}

void close_fd_list(UsbFdList& list) {
    for (int& fd : list) {
        if (fd == 0) break;
        // A -1 from a failed last open is passed over without a close; only 0 ends the list.
        if (fd > 0) close(fd);
        fd = 0;
    }
}

void free_path_list(UsbPathList& list) { list.clear(); }

bool usb_conf_replace(const std::string& text, const UsbConfFiles& files) {
    return write_file_atomically(files.conf, text, 0644);
}

bool UsbConfWriter::Add(const std::string& path, int code) {
    const std::string bus_path = usb_sysfs_bus_path(path);
    // The comparison uses the rewritten path, so a /sys/devices path and its /sys/bus/usb form
    // count as the same node.
    if (!writable_path(bus_path) || std::find(paths_.begin(), paths_.end(), bus_path) != paths_.end()) return false;
    paths_.push_back(bus_path);
    // The serial is read now, not at Commit, so the line records the hub as it is at this moment.
    text_ += format_line(bus_path, code, usb_root_serial(bus_path, files_));
    return true;
}

bool UsbConfWriter::Commit() {
    ConfigFileLock lock(files_.conf);
    if (!lock.Held()) return false;
    // An empty save means no assignments, and a file that is already gone satisfies that. The
    // collected lines are kept after a Commit, so a later one writes them again.
    if (text_.empty()) return unlink(files_.conf.c_str()) == 0 || errno == ENOENT;
    return usb_conf_replace(text_, files_);
}
