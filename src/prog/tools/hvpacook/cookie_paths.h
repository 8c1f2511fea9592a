// The files hvpacook works on, all formed from the user's home folder.
#pragma once

#include <optional>
#include <string>

namespace hvpacook {

// Every path is formed in a buffer of this size.
constexpr std::size_t kPathBufferSize = 512;

struct CookiePaths {
    std::string home;
    std::string old_cookie;  // "invalid" cookie
    std::string new_cookie;  // "valid" cookie, inside the session's ~/.pulse
    std::string mark;
};

// Names relative to the home folder, used with folder descriptors.
constexpr const char* kOldCookieName = ".pulse-cookie";
constexpr const char* kPulseDirName = ".pulse";
constexpr const char* kNewCookieName = ".pulse-cookie";
constexpr const char* kMarkName = ".PULSE_ZOMBIE";

// nullopt when one of the paths does not fit the buffer: a cut path could
// name another, valid file.
std::optional<CookiePaths> form_cookie_paths(const std::string& home);

// HOME when set, else the home folder of the calling user's password entry.
std::optional<std::string> resolve_home(const char* home_variable);

}  // namespace hvpacook
