/*
 * Finds the newest firmware version in a folder from the file names alone; no image is opened.
 * Each name that passes the wildcard is cut down to its version part, split at the underscores and
 * compared number by number.
 */
#include "console/commands/firmware_files.h"

#include <QDir>

#include <tuple>

namespace {

// The model prefix and "_FW_ver_".
constexpr int kNamePrefixLength = 12;

// Checks the digits itself because toInt would also take a sign or surrounding spaces. A number
// too large for int fails through ok.
bool ReadNumber(const QString& text, int* number) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < '0' || c > '9') return false;
    bool ok = false;
    *number = text.toInt(&ok, 10);
    return ok;
}

}  // namespace

// The prefix is skipped by length, not compared; the caller's pattern vouches for it.
// "p610_FW_ver_4_1_12.tar.gz" with suffix length 7 leaves "4_1_12". The output is written only on
// success.
bool ReadFirmwareVersion(const QString& name, int suffix_length, DeviceVersion* version) {
    if (name.size() < kNamePrefixLength + suffix_length) return false;
    const QString rest = name.mid(kNamePrefixLength, name.size() - kNamePrefixLength - suffix_length).trimmed();
    const int first = rest.indexOf('_');
    if (first <= 0) return false;
    const int second = rest.indexOf('_', first + 1);
    if (second < 0) return false;
    // A further underscore ends the third number, so "4_1_12_x" still reads as 4, 1, 12.
    const int end = rest.indexOf('_', second + 1);
    DeviceVersion read;
    if (!ReadNumber(rest.left(first), &read.major) ||
        !ReadNumber(rest.mid(first + 1, second - first - 1), &read.minor) ||
        !ReadNumber(rest.mid(second + 1, end < 0 ? -1 : end - second - 1), &read.patch))
        return false;
    *version = read;
    return true;
}

DeviceVersion FindFirmwareFiles(const QString& folder, const QString& pattern, int suffix_length) {
    DeviceVersion newest;
    const QStringList names = QDir(folder).entryList({pattern}, QDir::Files);
    for (const QString& name : names) {
        DeviceVersion version;
        if (!ReadFirmwareVersion(name, suffix_length, &version)) continue;
        if (std::tie(version.major, version.minor, version.patch) > std::tie(newest.major, newest.minor, newest.patch))
            newest = version;
    }
    return newest;
}
