// Where a session's GL hook library announces a new stream picture: a
// datagram socket that the station's link process binds for its display and
// the daemon hands to the session user at log-in.
#pragma once

#include <string>

inline constexpr const char* kStreamNoticeDir = "/var/run";

// "<dir>/hv_opengl_<display>".
inline std::string stream_notice_path(const std::string& dir, int display) {
    return dir + "/hv_opengl_" + std::to_string(display);
}
