/*
 * Holds the process-wide pointer to the main window, without owning it.
 */
#include "console/core/main_console.h"

namespace {
IMainConsole* g_main_console = nullptr;
}

IMainConsole* MainConsole() { return g_main_console; }

void SetMainConsole(IMainConsole* console) { g_main_console = console; }
