// hvdevshell: the device shell that owns the access device's screens. It
// takes no command line.
#include <cstdio>

#include "device_shell.h"

#ifndef HVDEVSHELL_WAIT_DIVISOR
#define HVDEVSHELL_WAIT_DIVISOR 1
#endif

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const hvdevshell::ShellPaths paths;
    const hvdevshell::ShellTimings timings = hvdevshell::scaled_timings(HVDEVSHELL_WAIT_DIVISOR);
    const auto nodes = hvdev::make_device_nodes();
    hvdevshell::DeviceShell shell(paths, timings, *nodes);
    return shell.Run();
}
