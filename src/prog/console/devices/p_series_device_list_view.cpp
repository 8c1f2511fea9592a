/*
 * Fills a flat tree with the devices other than the Z610 and opens the settings of one on a double
 * click. A device that arrives again refreshes its row instead of adding a second. The rows added
 * here are PSeriesDeviceListItem objects, and the casts in the other methods depend on that.
 */
#include "console/devices/p_series_device_list_view.h"

#include "clientlib/qt/device_record.h"
#include "console/core/main_console.h"
#include "console/devices/device_list_items.h"
#include "console/older_devices/keld_info.h"
#include "console/settings/p610_settings.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

PSeriesDeviceListView::PSeriesDeviceListView(Locator* locator, const QByteArray& column_choice)
    : DeviceListView(locator, tr("P-Series"), kNodePSeries, column_choice) {
    Tree()->setRootIsDecorated(false);
}

void PSeriesDeviceListView::AddOrUpdateDevice(KeldDev* device) {
    if (!device || device->GetModelCode() == kKeldModelZ610) return;
    PSeriesDeviceListItem* row = nullptr;
    // The scan ends at the first match, by record pointer or by identity words.
    for (int index = 0; index < Tree()->topLevelItemCount() && !row; ++index) {
        auto* item = static_cast<PSeriesDeviceListItem*>(Tree()->topLevelItem(index));
        if (item->Record() == device || SameIdentityWords(*item->Record(), *device)) row = item;
    }
    if (!row) {
        // A second record object of a listed device keeps the row's record.
        row = new PSeriesDeviceListItem(device, &columns_);
        Tree()->addTopLevelItem(row);
    }
    row->Fill(NewestVersion());
    // The filter gets the row's own record, which may be another object than the argument.
    ApplyGroupFilter(row, *row->Record());
}

QList<QTreeWidgetItem*> PSeriesDeviceListView::RecordRows() const {
    QList<QTreeWidgetItem*> rows;
    for (int index = 0; index < Tree()->topLevelItemCount(); ++index) rows << Tree()->topLevelItem(index);
    return rows;
}

bool PSeriesDeviceListView::SessionMatches(const DeviceSession& session, const KeldDev& device) const {
    return session.serial_number == device.GetSerialNumber();
}

void PSeriesDeviceListView::OnContextMenuRequested(const QPoint&) {
    QList<KeldDev*> devices;
    // The menu acts on the selected rows, wherever the click was; disabled rows and rows without a
    // record are left out.
    for (QTreeWidgetItemIterator it(Tree(), QTreeWidgetItemIterator::Selected); *it; ++it)
        if (!(*it)->isDisabled())
            if (KeldDev* device = static_cast<PSeriesDeviceListItem*>(*it)->Record()) devices << device;
    ShowDeviceMenu(devices, true);
}

void PSeriesDeviceListView::OnItemDoubleClicked(QTreeWidgetItem* item, int) {
    if (!item || item->isDisabled()) return;
    KeldDev* device = static_cast<PSeriesDeviceListItem*>(item)->Record();
    // The password comes first, so neither window below opens for a device whose check failed.
    if (!device || !CheckDevicePassword(this, device)) return;
    if (device->GetModelCode() == kKeldModelP610 && device->IsNewStyleP610()) {
        auto dialog = std::make_unique<P610Settings>(this);
        // The dialog is shown only when the settings loaded.
        if (dialog->LoadSettings(device, nullptr)) dialog->exec();
        return;
    }
    // Older-style P610 devices and the other models come here; their profiles are fetched before
    // the window is built.
    device->FetchProfiles();
    auto dialog = std::make_unique<KeldInfo>(this, device, nullptr);
    dialog->exec();
}
