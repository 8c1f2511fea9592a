// hvsessionctl's command line: each option acts at once, in the order given,
// through the process-wide TerminalServer client.
#pragma once

namespace hvsessionctl {

constexpr const char* kOptions = "rse::mu:xhd:l:";

// Handles the options one by one. A failed bus call (no bus, no daemon, an
// error reply) is logged to syslog and ends the handling: the options after
// it are not handled. The status is 0 in every case.
int run_session_ctl(int argc, char** argv);

}  // namespace hvsessionctl
