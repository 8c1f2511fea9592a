// hvusbcheck: checks usb.conf against the host's USB tree (-t) or rewrites
// it so that every assignment points at its device's current place.
//
// Exit status: 0 done, -1 the file cannot be read or written or the test
// found errors, -2 after the usage text.
#include <cstdio>

#include "clientlib/usb_conf.h"
#include "config/file_lock.h"
#include "usbcheck.h"
#include "usbcheck_options.h"

namespace {

constexpr int kFailed = -1;
constexpr int kUsage = -2;

int read_error() {
    puts("ERROR: can't read configuration file ");
    return kFailed;
}

int write_error() {
    puts("ERROR: can't write configuration file ");
    return kFailed;
}

int run_test(const UsbCheckOptions& options) {
    const auto lines = read_usb_conf_lines(options.file);
    if (!lines) return read_error();
    const UsbCheckCount count = usb_check_serials(*lines);
    if (count.errors == 0) return 0;
    printf("%d errors in %d entries\n", count.errors, count.entries);
    return kFailed;
}

int run_rewrite(const UsbCheckOptions& options) {
    // Held across the read and the replacement, as by every writer of the
    // file, so that no other writer's change is lost in between.
    ConfigFileLock lock(options.file);
    const auto lines = read_usb_conf_lines(options.file);
    if (!lines) return read_error();
    if (!lock.Held()) return write_error();
    for (std::size_t i = 0; i < lines->size(); ++i) {
        if ((*lines)[i].too_long)
            fprintf(stderr, "%s: line %zu is too long and is dropped\n", options.file.c_str(), i + 1);
    }
    UsbConfFiles files;
    files.conf = options.file;
    if (!usb_conf_replace(usb_rewrite_lines(*lines, options.add_serials), files)) return write_error();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse_usbcheck_options(argc, argv);
    if (!options) {
        print_usbcheck_usage(argv[0]);
        return kUsage;
    }
    return options->test ? run_test(*options) : run_rewrite(*options);
}
