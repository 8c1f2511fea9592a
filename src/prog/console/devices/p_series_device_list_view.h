// The P-series device list page: a flat list, one row per device.
#pragma once

#include "console/devices/device_list_view.h"

// Specializes the common list page for rows without children: it adds and refreshes them, hands
// them to the base class, pairs sessions with devices by serial number, and answers the context
// menu and double click.
class PSeriesDeviceListView : public DeviceListView {
    Q_OBJECT

public:
    explicit PSeriesDeviceListView(Locator* locator, const QByteArray& column_choice = {});

    void AddOrUpdateDevice(KeldDev* device) override;

public slots:
    void OnContextMenuRequested(const QPoint& pos) override;
    void OnItemDoubleClicked(QTreeWidgetItem* item, int column) override;

protected:
    QList<QTreeWidgetItem*> RecordRows() const override;
    bool RefreshesMatchedRecords() const override { return true; }
    bool SessionMatches(const DeviceSession& session, const KeldDev& device) const override;
};
