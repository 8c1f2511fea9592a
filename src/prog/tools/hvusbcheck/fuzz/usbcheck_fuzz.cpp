// hvusbcheck's command line and the file it checks and rewrites, over any
// bytes: the first line holds the arguments, the rest is the file.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "clientlib/usb_conf_line.h"
#include "usbcheck.h"
#include "usbcheck_options.h"

namespace {

// Holds the name of one scratch file, not a descriptor. mkstemp creates the file so that the name
// is taken, and the descriptor is closed at once because each run opens the file again by its
// path. The destructor removes it.
struct ScratchFile {
    ScratchFile() {
        char pattern[] = "/tmp/usbcheck-fuzz-XXXXXX";
        // mkstemp writes the chosen name over the X's in place, so the pattern has to be a
        // writable array and is copied into path only afterwards.
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        path = pattern;
    }
    ~ScratchFile() { unlink(path.c_str()); }
    std::string path;
};

// Splits at single blanks: "-t  -f" gives "-t", an empty argument and "-f", while one blank at the
// end adds nothing. The program name comes first because the parser starts at index 1.
std::vector<std::string> split_arguments(std::string_view line) {
    std::vector<std::string> args = {"hvusbcheck"};
    while (!line.empty()) {
        const std::size_t blank = line.find(' ');
        args.emplace_back(line.substr(0, blank));
        if (blank == std::string_view::npos) break;
        line.remove_prefix(blank + 1);
    }
    return args;
}

// Every line the rewrite writes reads back as an assignment.
void check_rewritten(std::string_view text) {
    // An empty text passes, since a rewrite may drop every line. Anything else must end in a
    // newline.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) __builtin_trap();
        const UsbConfLine line = parse_usb_conf_line(text.substr(0, end));
        if (line.too_long || line.fields < 2) __builtin_trap();
        text.remove_prefix(end + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFile scratch;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Without a newline find gives npos, and min turns that into the input's size: all of it is
    // arguments and the file is empty.
    const std::size_t first_end = std::min(input.find('\n'), input.size());
    std::vector<std::string> args = split_arguments(input.substr(0, first_end));
    std::vector<const char*> argv;
    // The pointers reach into the strings of args, so args must not change from here until parsing
    // is done.
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const auto options = parse_usbcheck_options(static_cast<int>(args.size()), argv.data());
    // Whatever the arguments, options that come back must carry a file name of 1 to
    // kUsbConfLineMax characters. The name is only checked here; the file read below is the
    // scratch one.
    if (options && (options->file.empty() || options->file.size() > kUsbConfLineMax)) __builtin_trap();

    FILE* out = fopen(scratch.path.c_str(), "we");
    if (!out) return 0;
    const std::string_view file = input.substr(std::min(first_end + 1, input.size()));
    fwrite(file.data(), 1, file.size(), out);
    fclose(out);
    const auto lines = read_usb_conf_lines(scratch.path);
    if (!lines) return 0;
    // No sysfs tree: every root hub answers "no_serial" and no serial moves.
    UsbConfFiles files;
    files.root = "/nonexistent-usbcheck-fuzz";
    const UsbCheckCount count = usb_check_serials(*lines, files);
    if (count.errors > count.entries || count.entries != static_cast<int>(lines->size())) __builtin_trap();
    check_rewritten(usb_rewrite_lines(*lines, options && options->add_serials, files));
    return 0;
}
