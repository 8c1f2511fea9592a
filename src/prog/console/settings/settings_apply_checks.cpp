#include "console/settings/settings_apply_checks.h"

#include <QCoreApplication>

bool setup_password_fits_device(const QString& password) {
    return password.size() <= kSetupPasswordMaxLength && !password.contains(QLatin1Char('.')) &&
           !password.contains(QLatin1Char(' '));
}

QString setup_password_refused_text() {
    return QCoreApplication::translate(
        "SettingsApplyChecks",
        "The setup password can have at most 16 characters and cannot contain a period or a blank.");
}

bool ftp_credential_fits_url(const QString& text) {
    return !text.contains(QLatin1Char(':')) && !text.contains(QLatin1Char('@'));
}

QString ftp_credential_refused_text() {
    return QCoreApplication::translate("SettingsApplyChecks",
                                       "The FTP user name and password cannot contain ':' or '@'.");
}
