// The rows of the device list pages. Each row keeps one reference on the
// record it shows and reads the page's column list when it is filled.
#pragma once

#include "console/core/device_columns.h"
#include "console/core/device_version.h"

#include <QTreeWidgetItem>

class KeldDev;

// The head number of a record (Z610 heads 1 to 3, else 0).
std::uint32_t HeadNumberOf(const KeldDev& record);

// Whether two records have the same two identity words.
bool SameIdentityWords(const KeldDev& a, const KeldDev& b);

// Sets cell `index` (column `id`) of `row` to the record's text, coloured
// as the lists colour versions and static addresses. `newest` is null when
// the row's version is not compared.
void FillDeviceCell(QTreeWidgetItem& row, int index, std::uint32_t id, const KeldDev& record,
                    const DeviceVersion* newest);

class DeviceListItem : public QTreeWidgetItem {
public:
    // Takes a reference on `record`, released by the destructor.
    DeviceListItem(KeldDev* record, const QList<DeviceListColumn>* columns);
    ~DeviceListItem() override;
    DeviceListItem(const DeviceListItem&) = delete;
    DeviceListItem& operator=(const DeviceListItem&) = delete;

    KeldDev* Record() const { return record_; }
    // Icon, enabled state and every column from the record.
    void Fill(const DeviceVersion& newest);
    // The natural order of the texts in the tree's sort column.
    bool operator<(const QTreeWidgetItem& other) const override;

protected:
    // Whether this row's version is compared with the newest firmware.
    virtual bool ComparesVersion() const = 0;

private:
    KeldDev* record_;
    const QList<DeviceListColumn>* columns_;
};

class PSeriesDeviceListItem final : public DeviceListItem {
public:
    using DeviceListItem::DeviceListItem;

protected:
    bool ComparesVersion() const override;
};

class ZSeriesDeviceListItem final : public DeviceListItem {
public:
    using DeviceListItem::DeviceListItem;

protected:
    bool ComparesVersion() const override { return true; }
};
