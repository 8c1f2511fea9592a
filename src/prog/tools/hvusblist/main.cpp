// hvusblist <station code> <interface class>: prints the sysfs paths of the
// USB interfaces of that class below the nodes assigned to the station, one
// a line, for session scripts. Exit status 0 when one was printed, else 1.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "clientlib/usb_conf.h"

namespace {

// A decimal number as strtol reads it; a text that is none counts as 0.
int decimal_argument(const char* text) {
    const long value = strtol(text, nullptr, 10);
    if (value < INT_MIN) return INT_MIN;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        perror("Number of arguments insufficient\n");
        return 1;
    }
    UsbPathList list;
    try {
        list = usb_conf_station_paths(decimal_argument(argv[1]), decimal_argument(argv[2]));
    } catch (const std::bad_alloc&) {
        perror("Error getting device list.\n");
        return 1;
    }
    if (list.empty()) return 1;
    for (const std::string& path : list) puts(path.c_str());
    free_path_list(list);
    return 0;
}
