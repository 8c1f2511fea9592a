/*
 * Formats times, builds data file paths, checks user names and releases reply buffers; the
 * functions keep no state between calls, and only the name check talks to the user.
 */
#include "console/core/console_routines.h"

#include "clientlib/qt/data_path.h"
#include "console/core/console_prompt.h"

#include <QCoreApplication>

#include <ctime>
#include <utility>

namespace {

constexpr int kMaxUserNameLength = 20;
constexpr const char* kUserNameForbidden = "/\\[]\":;|<>+=,?*";

}  // namespace

QString FormatDateTime(const FileTime* time) {
    struct tm local {};
    // The null test comes first so that the conversion never sees a null time.
    if (!time || filetime_to_localtime(time, &local) != 0) return {};
    // Months in tm count from 0 and years from 1900, so tm_mon 0 and tm_year 124 print as 01 and
    // 2024. The trailing space is part of the result.
    return QString::asprintf("%02d-%02d-%04d %02d:%02d ", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                             local.tm_hour, local.tm_min);
}

QString DataFilePath(const wchar_t* fileName) { return make_data_path(fileName); }

bool IsValidUserName(const QString& name) {
    // The size counts UTF-16 units, so a character outside the basic plane uses two of the 20.
    if (name.isEmpty() || name.size() > kMaxUserNameLength) {
        ConsoleBox::Warning(
            nullptr, QCoreApplication::translate("Console", "User name must contain from 1 to 20 valid characters."));
        return false;
    }
    const QString forbidden = QString::fromLatin1(kUserNameForbidden);
    for (const QChar character : name) {
        if (forbidden.contains(character)) {
            ConsoleBox::Warning(
                nullptr, QCoreApplication::translate("Console", "User name cannot contain the following characters: ") +
                             forbidden);
            return false;
        }
    }
    return true;
}

void FreeByteBuffer(ByteBuffer& buffer) {
    // The moved-to local wipes and frees the bytes as it goes.
    ByteBuffer released = std::move(buffer);
}
