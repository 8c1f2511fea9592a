#include "daemon.h"
#include "link/autologon_lookup_mode.h"

int main(int argc, char** argv) {
    // Link processes run their own program (hvltsd-link), which carries no
    // Qt and asks this one for automatic log-on passwords.
    if (IsAutologonLookupCommand(argc, argv)) return AutologonLookupMain(argc, argv);
    return daemon_main(argc, argv);
}
