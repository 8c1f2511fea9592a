// The columns of the device list pages: their ids and titles, and the
// stored choice of visible columns (twenty 32-bit little-endian ids).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// One column of a page, in column order. (The clientlib's enum of column
// ids already has the name DeviceColumn.)
struct DeviceListColumn {
    std::uint32_t id = 0;
    bool visible = true;
};

// The ids of every page's columns, in column order; column 0 is the
// device name, always shown.
const QList<std::uint32_t>& DeviceListColumnIds();

// The translated title of a column id; empty for an id without one.
QString DeviceColumnName(std::uint32_t column_id);

// The page's columns under a stored choice: an empty choice shows every
// column; otherwise the device name always, and another column exactly
// when its id is among the first twenty slots.
QList<DeviceListColumn> ColumnsOfChoice(const QByteArray& choice);
