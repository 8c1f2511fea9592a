// The command line of hvlogin:
//   hvlogin [--service NAME] [--session PATH] :N AUTHORITY-FILE
#pragma once

#include <string>
#include <variant>
#include <vector>

struct LoginOptions {
    std::string display;         // ":N"
    std::string authority_file;  // the display's cookie, readable by root only
    std::string service = "hvdm-autologin";
    std::string session = "/etc/X11/Xsession";
};

// What is wrong with the command line, said for the log.
struct LoginUsageError {
    std::string message;
};

// Refuses anything but a local display ":N", absolute paths without "..",
// and a service name of letters, digits, '.', '_' and '-' that does not
// begin with '-' (it names a file under /etc/pam.d).
std::variant<LoginOptions, LoginUsageError> parse_login_options(const std::vector<std::string>& args);
