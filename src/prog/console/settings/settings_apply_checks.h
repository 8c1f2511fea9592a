// Checks the P610 and Z610 settings dialogs make on Apply, beyond the
// form's own limits, before anything reaches the device or a profile.
#pragma once

#include <QString>

inline constexpr int kSetupPasswordMaxLength = 16;

// The device keeps its setup password in a 16-byte field and reads it back
// only up to the first period or blank, so a password holding either, or
// longer than the field, would come back as another password (or as none).
bool setup_password_fits_device(const QString& password);
QString setup_password_refused_text();

// The FTP user name and password travel inside "ftp://user:password@host",
// where a ':' or '@' of their own would move the split.
bool ftp_credential_fits_url(const QString& text);
QString ftp_credential_refused_text();
