// hvterminfo: prints the terminal sessions the daemon knows.
#include <cstdio>

#include "netapi/message.h"
#include "terminfo.h"

int main(int argc, char** argv) {
    const std::optional<TermInfoOptions> options = parse_terminfo_options(argc, argv);
    if (!options) return 1;
    return run_terminfo(*options, kNetApiPort, stdout);
}
