/*
 * Builds CSV rows by quoting each value and joining the results.
 */
#include "console/devices/csv_export.h"

namespace {

bool StartsAFormula(const QString& value) {
    if (value.isEmpty()) return false;
    const QChar first = value.front();
    return first == '=' || first == '+' || first == '-' || first == '@';
}

}  // namespace

QByteArray CsvField(const QString& value) {
    // The apostrophe goes inside the quotes: =1+1 becomes "'=1+1", while a"b becomes "a""b", each
    // with its comma.
    QString text = StartsAFormula(value) ? "'" + value : value;
    text.replace('"', "\"\"");
    return '"' + text.toLatin1() + "\",";
}

QByteArray CsvLine(const QStringList& values) {
    QByteArray line;
    for (const QString& value : values) line += CsvField(value);
    return line + "\r\n";
}
