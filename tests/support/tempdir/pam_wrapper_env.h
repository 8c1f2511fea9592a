// The environment that runs a program under pam_wrapper with the PAM service
// files of `service_dir` in place of the host's.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> pam_wrapper_environment(const std::string& wrapper_library,
                                                        const std::string& service_dir) {
    return {
        "LD_PRELOAD=" + wrapper_library,
        "PAM_WRAPPER=1",
        "PAM_WRAPPER_SERVICE_DIR=" + service_dir,
        // The sanitizer runtime cannot be first in the list and cannot
        // follow deep-bound symbols; pam_wrapper 1.1.4 reads the
        // deep-binding switch under uid_wrapper's name.
        "PAM_WRAPPER_DISABLE_DEEPBIND=1",
        "UID_WRAPPER_DISABLE_DEEPBIND=1",
        "ASAN_OPTIONS=verify_asan_link_order=0",
    };
}
