/*
 * Turns the status text into records and stops at the first number field that is no int, keeping
 * the records before it.
 */
#include "console/usb/korrel_status.h"

#include <QFile>

std::vector<KorrelStatusRecord> ParseKorrelStatus(const QByteArray& text) {
    // Line ends count as white space here, so a record may span lines.
    const QList<QByteArray> fields = text.simplified().split(' ');
    std::vector<KorrelStatusRecord> records;
    constexpr int kFields = 7;
    // With 13 fields the loop takes 0 to 6 and ends at 7, as 7 + 7 > 13.
    for (int at = 0; at + kFields <= fields.size(); at += kFields) {
        KorrelStatusRecord record;
        record.word = fields[at];
        if (record.word.isEmpty()) break;
        for (int i = 0; i < 6; ++i) {
            bool ok = false;
            record.numbers[static_cast<std::size_t>(i)] = fields[at + 1 + i].toInt(&ok);
            if (!ok) return records;
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<KorrelStatusRecord> ReadKorrelStatus(const QString& path, bool* opened) {
    QFile file(path);
    const bool open = file.open(QIODevice::ReadOnly);
    if (opened) *opened = open;
    if (!open) return {};
    // Files under /proc report no size: read up to the bound, not by size.
    return ParseKorrelStatus(file.read(kKorrelStatusMaxBytes));
}
