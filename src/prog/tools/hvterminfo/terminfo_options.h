// The command line of hvterminfo.
#pragma once

#include <optional>
#include <string>

struct TermInfoOptions {
    bool verbose = false;
    std::string address = "127.0.0.1";
    // -i given (with any value): the block form leaves out "  Assigned devices:".
    bool address_given = false;
    std::optional<std::string> display_filter;
};

// Nothing when the program is to end with status 1 at once: --help,
// --get-uuid, or an option the parser refused (it has printed its own
// diagnostic). Arguments that are not options are ignored.
std::optional<TermInfoOptions> parse_terminfo_options(int argc, char** argv);
