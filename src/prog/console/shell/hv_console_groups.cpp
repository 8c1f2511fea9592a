// The device-group nodes under the P-Series and Z-Series nodes: built from
// the console settings, each showing its family's list page.
#include "console/core/device_group.h"
#include "console/core/result_view.h"
#include "console/devices/device_group_dialog.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/z_series_device_list_view.h"
#include "console/shell/hv_console.h"

#include "clientlib/qt/device_record.h"

#include <QSet>
#include <QTreeWidget>

namespace {

// Keeps the group nodes of the tree in step with the groups in the console settings. A rebuild
// deletes a family's child nodes and makes new ones from the current names, so pointers to group
// nodes do not survive it; adding and modifying therefore find the node again by name. The name is
// also the key from a node back to its group, whose member serials AppendMembers matches against
// the Locator's devices.
QTreeWidgetItem* FindChildByText(const QTreeWidgetItem* parent, const QString& text) {
    if (!parent) return nullptr;
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text) return parent->child(i);
    return nullptr;
}

// Appends the Locator's devices whose serial is a member of `group`, each
// serial at most once when `once_per_serial`.
void AppendMembers(Locator* locator, const DeviceGroup* group, bool once_per_serial, QList<KeldDev*>& list) {
    // A name that matches no group arrives here as null and leaves `list` as it was.
    if (!group || !locator) return;
    QList<KeldDev*> known;
    // The pointers are passed on without AddRef, so a caller that keeps them while a dialog is
    // open takes its own references, as FillGroupMenu does.
    locator->AppendDevices(known);
    QSet<std::uint32_t> taken;
    for (KeldDev* device : known) {
        const std::uint32_t serial = device->GetSerialNumber();
        if (!group->members.contains(serial)) continue;
        // With member 5 and known serials 5, 5, 7, the flag gives one device, the first; without
        // it both records of 5 are appended.
        if (once_per_serial && taken.contains(serial)) continue;
        taken.insert(serial);
        list.append(device);
    }
}

}  // namespace

void HvConsole::BuildGroupNodes(QTreeWidgetItem* family_node, const QStringList& names, int first_type,
                                const char* icon, QWidget* page, int tag) {
    if (!family_node) return;
    // The group records share the family's list page: only the records and
    // the nodes go, never the page.
    while (family_node->childCount() > 0) {
        QTreeWidgetItem* child = family_node->child(family_node->childCount() - 1);
        if (ResultWidget* record = ResultView::RecordOf(child)) {
            record->page = nullptr;
            record->item = nullptr;
            resultView->RemovePage(record);
        }
        // Deleting an item also takes it out of its parent, which lowers childCount() and lets the
        // loop end.
        delete child;
    }
    for (int j = 0; j < names.size(); ++j) {
        // The type carries the position: the third name gets first_type + 2. The context menu
        // recognises a group by the range that starts at first_type.
        auto* node = new QTreeWidgetItem(family_node, first_type + j);
        node->setText(0, names[j]);
        node->setIcon(0, QIcon(icon));
        // Several records may point to the same page, one per group, so a node can be traced to
        // its own record. Node and record refer to each other, which the removal loop above relies
        // on.
        ResultWidget* record = resultView->AddPage(page, tag);
        record->item = node;
        ResultView::SetRecordOf(node, record);
    }
}

void HvConsole::BuildPSeriesGroupNodes() {
    QStringList names;
    settings.GetDeviceGroupNames(names);
    // The records take the family's tag, while the nodes count up from the group type.
    BuildGroupNodes(pSeriesItem, names, kNodePSeriesGroup, ":/images/pseries.png", pSeriesList, kNodePSeries);
}

void HvConsole::BuildZSeriesGroupNodes() {
    QStringList names;
    settings.GetZSeriesDeviceGroupNames(names);
    BuildGroupNodes(zSeriesItem, names, kNodeZSeriesGroup, ":/images/zseries.png", zSeriesList, kNodeZSeries);
}

QTreeWidgetItem* HvConsole::FindPSeriesGroupNode(const QString& name) const {
    return FindChildByText(pSeriesItem, name);
}

QTreeWidgetItem* HvConsole::FindZSeriesGroupNode(const QString& name) const {
    return FindChildByText(zSeriesItem, name);
}

void HvConsole::GetPSeriesGroupDevices(const QString& name, QList<KeldDev*>& list) {
    AppendMembers(locator, settings.FindDeviceGroup(name), false, list);
}

void HvConsole::GetZSeriesGroupDevices(const QString& name, QList<KeldDev*>& list) {
    // A Z610 answers once per port; the group acts on the device once.
    AppendMembers(locator, settings.FindZSeriesDeviceGroup(name), true, list);
}

void HvConsole::ModifyPSeriesGroup(QTreeWidgetItem* node) { ModifyGroup(node, kNodePSeries); }

void HvConsole::ModifyZSeriesGroup(QTreeWidgetItem* node) { ModifyGroup(node, kNodeZSeries); }

void HvConsole::ModifyGroup(QTreeWidgetItem* node, int family) {
    if (!node) return;
    const bool p_series = family == kNodePSeries;
    DeviceGroup* group =
        p_series ? settings.FindDeviceGroup(node->text(0)) : settings.FindZSeriesDeviceGroup(node->text(0));
    // The node's text no longer names a stored group, so there is nothing to edit.
    if (!group) return;
    DeviceGroupDialog dialog(this, group, family, &settings);
    QList<KeldDev*> all;
    if (locator) locator->AppendDevices(all);
    dialog.FillDevices(all);
    if (dialog.exec() != QDialog::Accepted) return;
    // The rebuild below deletes `node`, so the group is found again by the name from the dialog,
    // which may differ from the old one.
    const QString name = dialog.GroupName();
    if (p_series) {
        BuildPSeriesGroupNodes();
        if (QTreeWidgetItem* found = FindPSeriesGroupNode(name)) tree->setCurrentItem(found);
    } else {
        BuildZSeriesGroupNodes();
        if (QTreeWidgetItem* found = FindZSeriesGroupNode(name)) tree->setCurrentItem(found);
    }
}

void HvConsole::AddGroup(QTreeWidgetItem* family_node) {
    const bool p_series = family_node == pSeriesItem;
    // A null group marks a new one; the family node's type doubles as the family argument that
    // ModifyGroup passes explicitly.
    DeviceGroupDialog dialog(this, nullptr, family_node->type(), &settings);
    QList<KeldDev*> all;
    if (locator) locator->AppendDevices(all);
    dialog.FillDevices(all);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString name = dialog.GroupName();
    if (p_series) {
        BuildPSeriesGroupNodes();
    } else {
        BuildZSeriesGroupNodes();
    }
    QTreeWidgetItem* found = p_series ? FindPSeriesGroupNode(name) : FindZSeriesGroupNode(name);
    family_node->setExpanded(true);
    if (found) tree->setCurrentItem(found);
}

// An empty `name` removes every group of the family.
void HvConsole::RemoveGroups(QTreeWidgetItem* family_node, const QString& name) {
    const bool p_series = family_node == pSeriesItem;
    if (name.isEmpty()) {
        p_series ? settings.ClearDeviceGroups() : settings.ClearZSeriesDeviceGroups();
    } else {
        p_series ? settings.RemoveDeviceGroup(name) : settings.RemoveZSeriesDeviceGroup(name);
    }
    p_series ? BuildPSeriesGroupNodes() : BuildZSeriesGroupNodes();
    // The handler is called directly for the family node, since the rebuild may just have deleted
    // the group node that was current.
    OnCurrentItemChanged(family_node, nullptr);
}
