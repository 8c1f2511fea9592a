// The link program: one per accepted device, executed by the daemon right
// after its fork. It carries the link alone, so it starts without the
// daemon's Qt and D-Bus services.
#include "link/link_process.h"

int main(int argc, char** argv) { return LinkProcessMain(argc, argv); }
