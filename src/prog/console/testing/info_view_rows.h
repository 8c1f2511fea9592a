// The rows an information page shows, as texts a test compares.
#pragma once

#include "console/info/info_view.h"

#include <QLabel>
#include <QStringList>
#include <QTableWidget>

#include <utility>
#include <vector>

namespace info_rows {

using Row = std::pair<QString, QString>;

// The information rows between the two spacer rows: label and value, the
// value of a link row being its label widget's text.
inline std::vector<Row> Rows(const InfoView& page) {
    std::vector<Row> rows;
    const QTableWidget& table = *page.Table();
    for (int row = 1; row + 1 < table.rowCount(); ++row) {
        QString value = table.item(row, 1) ? table.item(row, 1)->text() : QString();
        if (auto* link = qobject_cast<QLabel*>(table.cellWidget(row, 1))) value = link->text();
        rows.emplace_back(table.item(row, 0) ? table.item(row, 0)->text() : QString(), value);
    }
    return rows;
}

inline QString ValueOf(const InfoView& page, const QString& label) {
    for (const Row& row : Rows(page))
        if (row.first == " " + label) return row.second;
    return "<no row>";
}

inline QStringList Labels(const InfoView& page) {
    QStringList labels;
    for (const Row& row : Rows(page))
        if (!row.first.isEmpty()) labels << row.first.mid(1);
    return labels;
}

}  // namespace info_rows
