// A window over the whole screen that gets the key events: mapped, raised
// and given the keyboard focus before the call returns.
#pragma once

#include <X11/Xlib.h>

Window map_key_window(Display* display);
