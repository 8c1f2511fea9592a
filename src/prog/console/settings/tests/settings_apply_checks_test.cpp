/*
 * Runs tables of texts through two yes-or-no checks, one for setup passwords and one for FTP
 * credentials, and prints the text that failed.
 */
#include "console/settings/settings_apply_checks.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// Sixteen characters fit and seventeen do not. A period or a space is refused both in front and
// inside.
TEST(SettingsApplyChecks, SetupPasswordsTheDeviceReadsBackWhole) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"", true},
        {"abcdefghijklmnop", true},  // 16: the whole field
        {"abcdefghijklmnopq", false},
        {"ab.cd", false},
        {".abc", false},
        {"ab cd", false},
        {" abc", false},
        {"s3cr3t!", true},
    };
    for (const auto& [password, fits] : cases) {
        EXPECT_EQ(setup_password_fits_device(password), fits) << password.toStdString();
    }
}

// A colon or an at sign would shift where a URL's user, password and host are divided.
TEST(SettingsApplyChecks, FtpCredentialsKeepTheUrlSplit) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"", true}, {"user", true}, {"us:er", false}, {"us@er", false}, {"p@ss:", false}, {"p.a-s_s", true},
    };
    for (const auto& [text, fits] : cases) EXPECT_EQ(ftp_credential_fits_url(text), fits) << text.toStdString();
}
