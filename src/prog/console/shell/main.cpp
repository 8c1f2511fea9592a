// hv-console: the administrator's console.
#include "console/shell/console_startup.h"
#include "console/shell/hv_console.h"

// Passes a factory, so no window exists until RunConsole calls it.
int main(int argc, char** argv) {
    return RunConsole(argc, argv, [] { return std::make_unique<ConsoleWindowOf<HvConsole>>(); });
}
