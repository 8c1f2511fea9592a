/*
 * Turns the user's home folder into the cookie and mark paths. resolve_home picks the folder, and
 * form_cookie_paths then builds the paths through format_path and gives the full set or nothing.
 * The paths are only text here: whether the files exist is left to the caller.
 */
#include "cookie_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>

namespace hvpacook {
namespace {

std::optional<std::string> format_path(const char* format, const std::string& home) {
    char buffer[kPathBufferSize];
    const int length = std::snprintf(buffer, sizeof buffer, format, home.c_str());
    // snprintf returns the length the whole text needs, without its NUL, so 511 is the longest
    // that fits. The cookie inside .pulse adds 21 characters: a home of 490 passes, one of 491
    // gives nullopt.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::optional<CookiePaths> form_cookie_paths(const std::string& home) {
    // A NUL inside HOME cannot come from the environment, but a caller's
    // string could hold one; it would cut the path silently.
    if (home.empty() || home.find('\0') != std::string::npos) return std::nullopt;
    auto old_cookie = format_path("%s/.pulse-cookie", home);
    auto new_cookie = format_path("%s/.pulse/.pulse-cookie", home);
    auto mark = format_path("%s/.PULSE_ZOMBIE", home);
    if (!old_cookie || !new_cookie || !mark) return std::nullopt;
    return CookiePaths{home, *old_cookie, *new_cookie, *mark};
}

std::optional<std::string> resolve_home(const char* home_variable) {
    // An empty HOME counts as unset.
    if (home_variable && *home_variable) return std::string(home_variable);
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_dir || !*entry->pw_dir) return std::nullopt;
    // The entry lies in storage of the C library that a later lookup may overwrite, so the text is
    // copied out.
    return std::string(entry->pw_dir);
}

}  // namespace hvpacook
