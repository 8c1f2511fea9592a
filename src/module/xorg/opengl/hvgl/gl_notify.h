// The one-byte datagram that tells the station's link process that a new
// picture is in the GL area: "@" to "<dir>/hv_opengl_<display>".
#pragma once

#include <string>

// The display number of a DISPLAY text: the digits after its last ':'
// (":3.0" and "localhost:3" give 3, "host2:5" gives 5), 0 when there are
// none; -1 for no text or a number past int.
int parse_display_number(const char* display);

// Sends the datagram for the display in "DISPLAY"; failures are logged only.
void gl_notify_frame(const std::string& notice_dir);
