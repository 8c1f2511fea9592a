// The device list pages of the two network-device families: header, column
// set, group filter, device events and the search controls. The families
// differ in how a record is placed in the tree.
#pragma once

#include "console/core/device_columns.h"
#include "console/core/device_session.h"
#include "console/core/device_version.h"
#include "console/core/list_view.h"

#include <QList>

#include <atomic>
#include <functional>

class DeviceGroup;
class EverLocatedDevices;
class KeldDev;
class ListViewProfiles;
class Locator;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

class DeviceListView : public ListView {
    Q_OBJECT

public:
    // Takes a reference on `locator`, released by the destructor.
    // `column_choice` is the stored choice of visible columns.
    DeviceListView(Locator* locator, const QString& title, int page_tag, const QByteArray& column_choice);
    ~DeviceListView() override;

    void SetProfilesPage(ListViewProfiles* page);
    // Where found devices are remembered (events 1121 and 1122); may be null.
    void SetRememberedDevices(EverLocatedDevices* devices) { remembered_ = devices; }
    // The newest firmware version of the family the console knows; the
    // object outlives the page. Null: nothing counts as older.
    void SetNewestVersion(const DeviceVersion* newest) { newest_version_ = newest; }
    // Reads the values of the session table of event 1125.
    void SetSessionReader(DeviceSessionReader reader) { session_reader_ = std::move(reader); }
    // Fetches a record's information from its device during session
    // matching; the result is not used.
    void SetInfoRefresher(std::function<void(KeldDev*)> refresher) { info_refresher_ = std::move(refresher); }

    void StartSearch();
    // Called on the Locator's sender thread: counts the address and leaves
    // the countdown to the GUI thread.
    void OnSearchProgress(const QString& address);
    // Null: the whole family, no group.
    void UpdateHeader(DeviceGroup* group);
    void ReloadDevices();
    void ResizeColumns();
    // The id of each column in order, 0 for a hidden one.
    QList<int> ColumnSlots() const;

    Locator* GetLocator() const { return locator_; }
    ListViewProfiles* ProfilesPage() const { return profiles_page_; }
    QTreeWidget* Tree() const { return tree_; }
    QLabel* HeaderLabel() const { return header_label_; }
    int PageTag() const { return page_tag_; }
    const QList<DeviceListColumn>& Columns() const { return columns_; }

    // Adds the row of `device` or refreshes the row of the same device.
    virtual void AddOrUpdateDevice(KeldDev* device) = 0;

    // Builds, runs at the mouse cursor and carries out the menu of the
    // selected devices; the firmware entry only when `offer_firmware`.
    void ShowDeviceMenu(const QList<KeldDev*>& devices, bool offer_firmware);
    // True when the user may open the device's settings: the device is not
    // protected or its password was typed.
    static bool CheckDevicePassword(QWidget* parent, KeldDev* device);

signals:
    void UpdateSearchProgressBar(QString countdown, QString address);

public slots:
    void SearchSettingsButtonClicked();
    void ColumnsButtonClicked();
    virtual void OnContextMenuRequested(const QPoint& pos) = 0;
    virtual void OnItemDoubleClicked(QTreeWidgetItem* item, int column) = 0;
    void OnColumnMoved(int section, int old_index, int new_index);
    void CustomSortByColumn(int column);

protected:
    void customEvent(QEvent* event) override;

    const DeviceVersion& NewestVersion() const;
    // Shows or hides `row` by the selected group.
    void ApplyGroupFilter(QTreeWidgetItem* row, const KeldDev& device) const;
    // The page's rows that show one head or device, in tree order.
    virtual QList<QTreeWidgetItem*> RecordRows() const = 0;
    // Whether matching a changed session first refreshes the record.
    virtual bool RefreshesMatchedRecords() const = 0;
    // Whether `session` is the one of `device`'s row.
    virtual bool SessionMatches(const DeviceSession& session, const KeldDev& device) const = 0;

    QList<DeviceListColumn> columns_;

private:
    void RefreshDevices(const QList<KeldDev*>& devices);
    void OnDeviceChanged(KeldDev* device);
    void MatchSessions(void* table);
    void ResizeAllColumns();
    void ApplyColumnVisibility();

    Locator* locator_;
    ListViewProfiles* profiles_page_ = nullptr;
    EverLocatedDevices* remembered_ = nullptr;
    const DeviceVersion* newest_version_ = nullptr;
    DeviceSessionReader session_reader_;
    std::function<void(KeldDev*)> info_refresher_;
    DeviceGroup* group_ = nullptr;
    int page_tag_;
    QSplitter* content_ = nullptr;
    QLabel* header_label_ = nullptr;
    QLabel* group_label_ = nullptr;
    QPushButton* search_settings_button_ = nullptr;
    QPushButton* columns_button_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    // Range scan progress: the estimate at its start (seconds, milliseconds
    // per address, GUI thread only) and the addresses probed since.
    double remaining_search_time_ = 0;
    double scan_delay_ = 0;
    std::atomic<int> probed_addresses_{0};
};
