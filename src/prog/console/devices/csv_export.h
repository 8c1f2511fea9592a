// The text of the device list's CSV export. Device names and other values
// come from the network, so a value cannot end its field or its row, and
// a spreadsheet does not read one as a formula.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One field as 8-bit text: quoted, embedded quotes doubled, a leading '=',
// '+', '-' or '@' preceded by "'", then a comma.
QByteArray CsvField(const QString& value);
// Every field, each followed by its comma, then "\r\n".
QByteArray CsvLine(const QStringList& values);
