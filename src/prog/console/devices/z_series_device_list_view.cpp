/*
 * Builds a two-level tree in which a top-level row stands for a device and its children for that
 * device's heads. AddOrUpdateDevice takes one head's record, finds or creates the device row by
 * serial number and the head row by head number, then fills, sorts and filters. The menu and
 * double-click handlers go the other way, from a device row to the record of its first child.
 * RecordRows and SessionMatches work on heads instead.
 */
#include "console/devices/z_series_device_list_view.h"

#include "clientlib/qt/device_record.h"
#include "console/core/main_console.h"
#include "console/devices/device_list_items.h"
#include "console/settings/z610_settings.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace {

// The first column the device row shows of its heads (the serial number).
constexpr int kFirstDeviceColumn = 3;

// The record a device row stands for: the one of its first head. Null for
// a head row.
KeldDev* DeviceRowRecord(const QTreeWidgetItem* row) {
    // A head row has no children and ends here too. The cast below relies on AddOrUpdateDevice
    // adding only ZSeriesDeviceListItem children.
    if (!row || row->childCount() == 0) return nullptr;
    return static_cast<ZSeriesDeviceListItem*>(row->child(0))->Record();
}

}  // namespace

ZSeriesDeviceListView::ZSeriesDeviceListView(Locator* locator, const QByteArray& column_choice)
    : DeviceListView(locator, tr("Z-Series"), kNodeZSeries, column_choice) {}

void ZSeriesDeviceListView::AddOrUpdateDevice(KeldDev* device) {
    if (!device || device->GetModelCode() != kKeldModelZ610) return;
    // The device row's item type is the device's serial number.
    const int serial_type = static_cast<int>(device->GetSerialNumber());
    QTreeWidgetItem* device_row = nullptr;
    // Heads of one device share its serial number, so the second head's record finds the row the
    // first one made.
    for (int index = 0; index < Tree()->topLevelItemCount() && !device_row; ++index)
        if (Tree()->topLevelItem(index)->type() == serial_type) device_row = Tree()->topLevelItem(index);
    if (!device_row) {
        device_row = new QTreeWidgetItem(serial_type);
        Tree()->addTopLevelItem(device_row);
    }
    device_row->setText(0, device->GetName());
    for (int index = kFirstDeviceColumn; index < columns_.size(); ++index)
        FillDeviceCell(*device_row, index, columns_[index].id, *device, &NewestVersion());

    const std::uint32_t head = HeadNumberOf(*device);
    ZSeriesDeviceListItem* head_row = nullptr;
    for (int index = 0; index < device_row->childCount() && !head_row; ++index) {
        auto* child = static_cast<ZSeriesDeviceListItem*>(device_row->child(index));
        if (HeadNumberOf(*child->Record()) == head) head_row = child;
    }
    if (!head_row) {
        head_row = new ZSeriesDeviceListItem(device, &columns_);
        device_row->addChild(head_row);
    }
    head_row->Fill(NewestVersion());

    // A tree without a sort column reports -1; the children are then sorted by column 0.
    device_row->sortChildren(qMax(0, Tree()->sortColumn()), Qt::AscendingOrder);
    device_row->setExpanded(true);
    // Both handlers below skip disabled rows, so a device that is not live gets no menu entry and
    // no settings dialog.
    device_row->setDisabled(!device->IsLive());
    ApplyGroupFilter(device_row, *device);
}

QList<QTreeWidgetItem*> ZSeriesDeviceListView::RecordRows() const {
    QList<QTreeWidgetItem*> rows;
    // The parent test keeps out a top-level row that has no children, which the child count alone
    // would let through.
    for (QTreeWidgetItemIterator it(Tree()); *it; ++it)
        if ((*it)->childCount() == 0 && (*it)->parent()) rows << *it;
    return rows;
}

bool ZSeriesDeviceListView::SessionMatches(const DeviceSession& session, const KeldDev& device) const {
    // The serial number alone would match a session to every head of the device.
    return session.serial_number == device.GetSerialNumber() && session.head_number == HeadNumberOf(device);
}

void ZSeriesDeviceListView::OnContextMenuRequested(const QPoint&) {
    QList<KeldDev*> devices;
    for (QTreeWidgetItemIterator it(Tree(), QTreeWidgetItemIterator::Selected); *it; ++it)
        if (!(*it)->isDisabled())
            if (KeldDev* device = DeviceRowRecord(*it)) devices << device;
    ShowDeviceMenu(devices, false);
}

void ZSeriesDeviceListView::OnItemDoubleClicked(QTreeWidgetItem* item, int) {
    if (!item || item->isDisabled()) return;
    KeldDev* device = DeviceRowRecord(item);
    if (!device || !CheckDevicePassword(this, device)) return;
    auto dialog = std::make_unique<Z610Settings>(this);
    if (dialog->LoadSettings(device, nullptr)) dialog->exec();
}
