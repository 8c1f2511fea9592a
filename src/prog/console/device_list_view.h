// The device list pages of the two network-device families, as far as the
// main window uses them: discovery runs, groups, columns and the device
// events. Until the lists themselves are built, a page that records what it
// is asked.
#pragma once

#include "console/list_view.h"
#include "console/standin_record.h"

#include <QList>

class DeviceGroup;
class ListViewProfiles;
class Locator;

class DeviceListView : public ListView {
    Q_OBJECT

public:
    // Takes a reference on `locator`, released by the destructor.
    DeviceListView(Locator* locator, const QString& title);
    ~DeviceListView() override;

    void SetProfilesPage(ListViewProfiles* page);
    void StartSearch();
    // Called on the Locator's sender thread.
    void OnSearchProgress(const QString& address);
    // Null: the whole family, no group.
    void UpdateHeader(DeviceGroup* group);
    void ResizeColumns();
    // The id of each column in order, 0 for a hidden one.
    QList<int> ColumnSlots() const;

    Locator* GetLocator() const { return locator_; }
    ListViewProfiles* ProfilesPage() const { return profiles_page_; }

    StandinRecord record;
    // Ids of the columns, a negative id for a hidden column.
    QList<int> columns{1, 2, 3, 4};

signals:
    void UpdateSearchProgressBar(QString countdown, QString address);

protected:
    void customEvent(QEvent* event) override;

private:
    Locator* locator_;
    ListViewProfiles* profiles_page_ = nullptr;
};
