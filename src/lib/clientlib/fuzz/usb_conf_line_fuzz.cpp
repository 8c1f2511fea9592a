// usb.conf lines, one at a time and as a whole file read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "clientlib/usb_conf_line.h"

namespace {

// Traps when a parsed line breaks one of the parser's promises, which the fuzzer reports as a
// crash: zero to three fields, bounded texts, no fields from an overlong line, and a non-empty
// serial whenever all three are present.
void check(const UsbConfLine& line) {
    if (line.fields < 0 || line.fields > 3) __builtin_trap();
    if (line.path.size() > kUsbConfLineMax || line.serial.size() > kUsbConfLineMax) __builtin_trap();
    if (line.too_long && line.fields != 0) __builtin_trap();
    if (line.fields == 3 && line.serial.empty()) __builtin_trap();
}

// The file the reader reads, removed when the fuzzer exits.
struct ScratchFile {
    ScratchFile() {
        char pattern[] = "/tmp/usb-conf-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        path = pattern;
    }
    ~ScratchFile() { unlink(path.c_str()); }
    std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(parse_usb_conf_line(std::string_view(reinterpret_cast<const char*>(data), size)));

    // Made at the first input and kept for the whole run; opening with "w" empties it each time,
    // so no tail of a longer earlier input is read back.
    static const ScratchFile file;
    if (FILE* out = fopen(file.path.c_str(), "we")) {
        fwrite(data, 1, size, out);
        fclose(out);
    }
    for_each_usb_conf_line(file.path, [](int, const UsbConfLine& line) {
        check(line);
        return true;
    });
    return 0;
}
