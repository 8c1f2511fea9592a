/*
 * Walks the arguments once from the left, filling options that start from their defaults, and
 * returns nothing at the first one it cannot take; printing the usage text is left to the caller.
 */
#include "usbcheck_options.h"

#include <cstdio>
#include <string_view>

#include "clientlib/usb_conf_line.h"

std::optional<UsbCheckOptions> parse_usbcheck_options(int argc, const char* const* argv) {
    UsbCheckOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.empty() || arg[0] != '-') continue;
        switch (arg.size() > 1 ? arg[1] : '\0') {
        case 't': options.test = true; break;
        case 'a': options.add_serials = true; break;
        case 'f':
            if (i + 1 >= argc) return std::nullopt;
            // The next argument is the name whatever it looks like: "-f -t" picks a file called
            // "-t" and does not turn the test on.
            options.file = argv[++i];
            if (options.file.empty() || options.file.size() > kUsbConfLineMax) return std::nullopt;
            break;
        default: return std::nullopt;
        }
    }
    return options;
}

void print_usbcheck_usage(const char* program) {
    printf("Usage:  %s [OPTION] \n", program ? program : "hvusbcheck");
    puts("Validate Halvermoot usb assignement files \n");
    puts("Options:   ");
    puts("  -t      \ttest serial numbers ");
    puts("  -a      \tadd serial numbers ");
    puts("  -f FILE \tuse this FILE ");
    puts("  -h      \tthis help \n");
}
