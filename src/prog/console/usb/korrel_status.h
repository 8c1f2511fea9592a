// The station records of the kernel driver's status file: per record a word
// and six integers, separated by white space. The file is another writer's
// bytes, so it is read once, bounded, and checked here.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

inline constexpr const char* kKorrelStatusPath = "/proc/korrel/status";
// More than any driver writes for its stations; the rest is not read.
inline constexpr qint64 kKorrelStatusMaxBytes = 64 * 1024;

struct KorrelStatusRecord {
    QByteArray word;
    std::array<int, 6> numbers{};
};

// The complete records from the start of `text`, up to the first one that
// cannot be read whole (a missing field or a field that is no int).
std::vector<KorrelStatusRecord> ParseKorrelStatus(const QByteArray& text);

// The records of the file, none when it does not open.
std::vector<KorrelStatusRecord> ReadKorrelStatus(const QString& path, bool* opened = nullptr);
