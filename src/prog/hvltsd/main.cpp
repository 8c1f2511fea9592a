#include "daemon.h"
#include "link_process.h"

int main(int argc, char** argv) {
    // A link process is this program re-executed by the daemon right after its fork.
    if (IsLinkProcessCommand(argc, argv)) return LinkProcessMain(argc, argv);
    return daemon_main(argc, argv);
}
