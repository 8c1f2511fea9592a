// The Z-series device list page: one row per Z610 device and one child row
// per head of it.
#pragma once

#include "console/devices/device_list_view.h"

class ZSeriesDeviceListView : public DeviceListView {
    Q_OBJECT

public:
    explicit ZSeriesDeviceListView(Locator* locator, const QByteArray& column_choice = {});

    void AddOrUpdateDevice(KeldDev* device) override;

public slots:
    void OnContextMenuRequested(const QPoint& pos) override;
    void OnItemDoubleClicked(QTreeWidgetItem* item, int column) override;

protected:
    QList<QTreeWidgetItem*> RecordRows() const override;
    bool RefreshesMatchedRecords() const override { return false; }
    bool SessionMatches(const DeviceSession& session, const KeldDev& device) const override;
};
