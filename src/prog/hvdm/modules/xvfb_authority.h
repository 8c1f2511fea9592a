// The authority file of one display: one MIT-MAGIC-COOKIE-1 entry with a
// fresh random cookie, readable by root only.
#pragma once

#include <string>

constexpr const char* kXauthCookieName = "MIT-MAGIC-COOKIE-1";
constexpr size_t kXauthCookieSize = 16;
constexpr unsigned short kXauthFamilyWild = 0xFFFF;  // any host: only the display number must match

// Replaces any file at `path`; false when it cannot be written.
bool write_authority_file(const std::string& path, int display);
