/*
 * Merges two lists of "NAME=value" entries into one. PAM's entries go in first and the session's
 * own second, and since a later entry wins, the order of the two closing loops is what keeps a PAM
 * module from changing HOME or PATH.
 */
#include "session_environment.h"

#include <algorithm>

namespace {

constexpr const char* kUserPath = "/usr/local/bin:/usr/bin:/bin:/usr/games";

// Cut at the first '=', so "A=b=c" has the name "A". Whole names are compared: PATH does not match
// PATHEXT.
std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

std::vector<std::string> session_environment(const std::vector<std::string>& pam_environment,
                                             const UserAccount& account, const std::string& display,
                                             uint32_t session_id) {
    const std::vector<std::string> own = {
        "HOME=" + account.home,
        "USER=" + account.name,
        "LOGNAME=" + account.name,
        "SHELL=" + account.shell,
        std::string("PATH=") + kUserPath,
        "DISPLAY=" + display,
        "XAUTHORITY=" + user_authority_path(account.name),
        "HV_SESSION=" + std::to_string(session_id),
    };
    std::vector<std::string> environment;
    // A later entry of a name takes the place of the earlier one.
    const auto put = [&](const std::string& entry) {
        const std::string name = name_of(entry);
        const auto it = std::find_if(environment.begin(), environment.end(),
                                     [&](const std::string& kept) { return name_of(kept) == name; });
        // Replaced where it stands: with LANG and PATH from PAM, the session's PATH takes the
        // second place and no duplicate arises.
        if (it != environment.end()) {
            *it = entry;
        } else {
            environment.push_back(entry);
        }
    };
    for (const std::string& entry : pam_environment) {
        // An entry without '=' would be no variable.
        if (entry.find('=') != std::string::npos) put(entry);
    }
    for (const std::string& entry : own) put(entry);
    return environment;
}
