#include "usbcheck.h"

#include <string_view>

namespace {

// Serials that name no host controller of this host: the root hub had
// none, or the hub belongs to the access devices' virtual host controller.
bool dropped_serial(std::string_view serial) {
    return serial.starts_with(kUsbNoSerial) || serial.starts_with(std::string_view("hvhci_hcd").substr(0, 8));
}

std::string format_wide(const std::string& path, int code, const std::string& serial) {
    return path + "   " + std::to_string(code) + "   " + serial + " \n";
}

std::string format_plain(const std::string& path, int code, const std::string& serial) {
    return path + " " + std::to_string(code) + " " + serial + "\n";
}

// The wide form, unless that would be too long for readers to take back:
// then the plain one of the line as it was, so that nothing is lost.
std::string format_kept(const std::string& path, int code, const std::string& serial, const UsbConfLine& old) {
    std::string line = format_wide(path, code, serial);
    if (line.size() - 1 <= kUsbConfLineMax) return line;
    return format_plain(old.path, old.code, old.serial);
}

}  // namespace

UsbCheckCount usb_check_serials(const std::vector<UsbConfLine>& lines, const UsbConfFiles& files) {
    UsbCheckCount count;
    for (const UsbConfLine& line : lines) {
        ++count.entries;
        if (line.too_long) {
            ++count.errors;
        } else if (line.fields > 0 && usb_root_serial(line.path, files) != line.serial) {
            ++count.errors;
        }
    }
    return count;
}

std::string usb_rewrite_lines(const std::vector<UsbConfLine>& lines, bool add_serials, const UsbConfFiles& files) {
    std::string text;
    for (const UsbConfLine& line : lines) {
        if (line.too_long) continue;
        if (line.fields == 2 && add_serials) {
            text += format_kept(line.path, line.code, usb_root_serial(line.path, files), line);
        } else if (line.fields == 3 && !dropped_serial(line.serial)) {
            std::string path = line.path;
            usb_rebase_path(line.serial, path, files);
            text += format_kept(path, line.code, line.serial, line);
        }
    }
    return text;
}
