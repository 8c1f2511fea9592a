// Saves an X display's whole root window as a PNG (kept apart: Xlib's
// macros clash with Qt's and GoogleTest's names).
#pragma once

#include <string>

bool save_screen_png(const std::string& display, const std::string& path);
