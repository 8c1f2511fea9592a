/*
 * Feeds argument lists to parse_login_options and checks which side of the returned variant comes
 * back: filled-in options or a usage error with a message. Two tables drive the two tests, one of
 * lists that must parse and one of lists that must not. The accepted rows also fix the defaults,
 * since a row that omits the service or session option expects the default value. The refused rows
 * mostly spoil one thing in an otherwise good list, so a failure points at one rule.
 */
#include "login_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LoginOptions, AcceptedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        const char* display;
        const char* authority;
        const char* service;
        const char* session;
    };
    // Options may stand before, between or, by way of "--", apart from the two operands. The
    // session "my.session" shows that a dot inside a name is fine, unlike a ".." component.
    // Display 65535 is the upper edge; 65536 is in the refused table.
    const Case cases[] = {
        {{":100", "/run/HalvermootDM/100.Xauthority"},
         ":100",
         "/run/HalvermootDM/100.Xauthority",
         "hvdm-autologin",
         "/etc/X11/Xsession"},
        {{"--service", "hvdm-session", "--session", "/usr/bin/xterm", ":7", "/a"},
         ":7",
         "/a",
         "hvdm-session",
         "/usr/bin/xterm"},
        {{":7", "--session", "/usr/local/bin/my.session", "/a"},
         ":7",
         "/a",
         "hvdm-autologin",
         "/usr/local/bin/my.session"},
        {{"--", ":7", "/a"}, ":7", "/a", "hvdm-autologin", "/etc/X11/Xsession"},
        {{":65535", "/a"}, ":65535", "/a", "hvdm-autologin", "/etc/X11/Xsession"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_login_options(c.args);
        // Asserted, not expected, because std::get on the other alternative would throw. The first
        // argument labels the row, so each row here needs at least one.
        ASSERT_TRUE(std::holds_alternative<LoginOptions>(parsed)) << c.args[0];
        const LoginOptions& options = std::get<LoginOptions>(parsed);
        EXPECT_EQ(options.display, c.display);
        EXPECT_EQ(options.authority_file, c.authority);
        EXPECT_EQ(options.service, c.service);
        EXPECT_EQ(options.session, c.session);
    }
}

TEST(LoginOptions, RefusedCommandLines) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"no authority file", {":1"}},
        {"one operand too many", {":1", "/a", "/b"}},
        {"a remote display", {"host:1", "/a"}},
        {"a display with a screen", {":1.0", "/a"}},
        {"a display number too large", {":65536", "/a"}},
        {"a display without a number", {":", "/a"}},
        {"a relative authority file", {":1", "a"}},
        {"an authority file that climbs", {":1", "/run/../etc/shadow"}},
        {"a relative session", {"--session", "Xsession", ":1", "/a"}},
        {"a session that climbs", {"--session", "/usr/bin/..", ":1", "/a"}},
        {"a service that names a path", {"--service", "../shadow", ":1", "/a"}},
        {"a service that looks like an option", {"--service", "-x", ":1", "/a"}},
        {"a service without a value", {":1", "/a", "--service"}},
        {"an unknown option", {"--user", "root", ":1", "/a"}},
    };
    // Rows carry their own label because the first has no arguments to print.
    for (const Case& c : cases) {
        const auto parsed = parse_login_options(c.args);
        ASSERT_TRUE(std::holds_alternative<LoginUsageError>(parsed)) << c.what;
        EXPECT_FALSE(std::get<LoginUsageError>(parsed).message.empty()) << c.what;
    }
}

}  // namespace
