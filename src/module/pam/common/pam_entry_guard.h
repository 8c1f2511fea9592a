// The C entries of a PAM module written in C++: nothing may leave them as an
// exception (libpam is C, and the display manager above it must live on).
#pragma once

#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <syslog.h>

#include <exception>

// Runs `body` (returning a PAM code); whatever it throws is logged through
// pam_syslog and becomes `failure`.
template <class Body>
int pam_guarded_entry(pam_handle_t* pamh, const char* entry, int failure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        pam_syslog(pamh, LOG_ERR, "%s failed: %s", entry, error.what());
    } catch (...) {
        pam_syslog(pamh, LOG_ERR, "%s failed", entry);
    }
    return failure;
}
