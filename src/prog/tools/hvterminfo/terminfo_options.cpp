/*
 * Runs getopt_long() over the arguments and fills one TermInfoOptions, where a repeated option
 * overwrites the earlier value.
 */
#include "terminfo_options.h"

#include <getopt.h>

namespace {

// Starts at 256, above every character code, so a long-only option cannot be mistaken for a short
// one.
enum LongOnly { kHelp = 256, kGetUuid };

const option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},        {"verbose", no_argument, nullptr, 'v'},
    {"ip", required_argument, nullptr, 'i'},      {"display", required_argument, nullptr, 'd'},
    {"get-uuid", no_argument, nullptr, kGetUuid}, {nullptr, 0, nullptr, 0},
};

}  // namespace

std::optional<TermInfoOptions> parse_terminfo_options(int argc, char** argv) {
    TermInfoOptions options;
    optind = 0;  // a full restart of the parser, so tests can call it again
    for (;;) {
        const int option = getopt_long(argc, argv, "vi:d:", kLongOptions, nullptr);
        switch (option) {
        case -1: return options;
        case 'v': options.verbose = true; break;
        case 'i':
            options.address = optarg;
            options.address_given = true;
            break;
        // An empty value still sets the filter, and an empty prefix selects every session.
        case 'd': options.display_filter = optarg; break;
        default: return std::nullopt;  // help, get-uuid, '?'
        }
    }
}
