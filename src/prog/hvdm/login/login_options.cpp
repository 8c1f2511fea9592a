/*
 * Turns an argument list into checked options, or into a message about the first problem found.
 * Option values are checked as they are met, the two operands after the loop, once their number is
 * known. The checks look at the text alone; whether a path exists is left to whoever opens it.
 */
#include "login_options.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr size_t kMaxServiceName = 64;
constexpr size_t kMaxPath = 4096;
constexpr int kMaxDisplay = 65535;

bool is_local_display(const std::string& text) {
    // A colon and at most five digits, so stoi cannot overflow: ":99999" is converted and then
    // refused by the range, while ":0.0" already fails at the dot.
    if (text.size() < 2 || text.size() > 6 || text[0] != ':') return false;
    if (!std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
    return std::stoi(text.substr(1)) <= kMaxDisplay;
}

bool is_safe_path(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.size() > kMaxPath) return false;
    if (path.find('\0') != std::string::npos) return false;
    // The added slash lets one search find a ".." at the end as well: "/a/.." becomes "/a/../" and
    // is refused, while "/a/..b" passes.
    const std::string wrapped = path + "/";
    return wrapped.find("/../") == std::string::npos;
}

bool is_service_name(const std::string& name) {
    // Refusing a leading dot rules out "." and ".."; a slash is not among the accepted characters,
    // so the name cannot lead to another folder.
    if (name.empty() || name.size() > kMaxServiceName || name[0] == '-' || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
}

}  // namespace

std::variant<LoginOptions, LoginUsageError> parse_login_options(const std::vector<std::string>& args) {
    LoginOptions options;
    std::vector<std::string> operands;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--service" || arg == "--session") {
            if (i + 1 >= args.size()) return LoginUsageError{arg + " needs a value"};
            // The next argument is the value whatever it looks like: "--session --" takes "--" as
            // the path, which then fails its check. A repeated option overwrites the earlier
            // value.
            const std::string& value = args[++i];
            if (arg == "--service") {
                if (!is_service_name(value)) return LoginUsageError{"not a PAM service name: " + value};
                options.service = value;
            } else {
                if (!is_safe_path(value)) return LoginUsageError{"the session must be an absolute path: " + value};
                options.session = value;
            }
        } else if (arg == "--") {
            // Everything after "--" is an operand, even with a leading '-'.
            operands.insert(operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (!arg.empty() && arg[0] == '-') {
            return LoginUsageError{"unknown option " + arg};
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() != 2) return LoginUsageError{"usage: hvlogin [--service NAME] [--session PATH] :N AUTHORITY"};
    if (!is_local_display(operands[0])) return LoginUsageError{"not a local display: " + operands[0]};
    if (!is_safe_path(operands[1]))
        return LoginUsageError{"the authority file must be an absolute path: " + operands[1]};
    options.display = operands[0];
    options.authority_file = operands[1];
    return options;
}
