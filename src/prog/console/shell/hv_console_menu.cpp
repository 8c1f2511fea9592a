// The tree's context menu: one menu per node type, its entry performed once
// the menu has closed. The device pages open it too, for the node they
// stand for.
#include "console/commands/p_series_firmware_updater.h"
#include "console/core/console_prompt.h"
#include "console/profiles/list_view_profiles.h"
#include "console/shell/hv_console.h"

#include "clientlib/qt/device_record.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Fills a menu for the clicked node and runs the function that belongs to the chosen entry.
// ShowTreeContextMenu picks a filler by the node's type; AddEntry puts the action in the menu and
// pairs it with its function in one shared list. After exec returns, the chosen action is looked
// up in that list. Functions thus run after their filler has returned, so they capture what they
// need by value.
QString Tr(const char* text) { return HvConsole::tr(text); }

// Both ends count, so the first group of a family, whose type equals the start of the range, is
// matched.
bool InRange(int value, int first, int last) { return value >= first && value <= last; }

// The menu owns the action, so the pairs in `actions` are good only while the menu lives. A
// disabled entry stays visible but cannot be chosen.
QAction* AddEntry(QMenu& menu, HvConsole::TreeMenuActions& actions, const QString& text, std::function<void()> run,
                  bool enabled = true) {
    QAction* action = menu.addAction(text);
    action->setEnabled(enabled);
    actions.emplace_back(action, std::move(run));
    return action;
}

bool AskYesNo(QWidget* parent, const QString& text, QMessageBox::StandardButton default_button) {
    return ConsoleBox::Question(parent, text, QMessageBox::Yes | QMessageBox::No, default_button) == QMessageBox::Yes;
}

// The stored profile of each enabled row of the Profiles page, with the
// row's text, in tree order.
QList<QPair<QString, KeldDev*>> EnabledProfileRows(ListViewProfiles* page) {
    QList<QPair<QString, KeldDev*>> rows;
    // The profiles page is created only with P-Series, so null means no rows.
    if (!page) return rows;
    for (QTreeWidgetItemIterator it(page->Tree()); *it; ++it) {
        QTreeWidgetItem* row = *it;
        if (row->isDisabled()) continue;
        // The row holds its profile as a plain void pointer, so whoever fills the row must store
        // exactly a KeldDev pointer. A row without one yields null and is skipped.
        auto* profile = static_cast<KeldDev*>(row->data(0, Qt::UserRole).value<void*>());
        if (profile) rows.append({row->text(0), profile});
    }
    return rows;
}

}  // namespace

void HvConsole::ShowTreeContextMenu(QWidget* parent, QTreeWidgetItem* node, const QPoint& at) {
    if (!node) return;
    QMenu menu(parent);
    TreeMenuActions actions;
    const int type = node->type();
    if (type == kNodePSeries || type == kNodeZSeries) {
        FillFamilyMenu(menu, node, actions);
    } else if (InRange(type, kNodePSeriesGroup, kNodePSeriesGroup + 0xFFFFF)) {
        FillGroupMenu(menu, node, true, actions);
    } else if (InRange(type, kNodeZSeriesGroup, kNodeZSeriesGroup + 0xFFFFF)) {
        FillGroupMenu(menu, node, false, actions);
    } else if (type == kNodeQSeries) {
        FillQSeriesMenu(menu, actions);
    } else if (InRange(type, kNodeQSeriesTerminal, kNodeQSeriesTerminal + 0xFFFF)) {
        // A false result ends here without showing a menu.
        if (!FillTerminalMenu(menu, node, actions)) return;
    } else if (InRange(type, kNodeQSeriesStation, kNodeQSeriesStation + 0xFFFF)) {
        FillStationMenu(menu, node, actions);
    } else if (type == kNodeProfiles) {
        AddEntry(menu, actions, Tr("Import Profile..."), [this] {
            // A cancelled or fruitless import returns false and saves the refresh.
            if (ImportProfiles()) OnRefreshTriggered();
        });
    }
    // A node type with no branch above, such as the product node, ends up here with an empty menu.
    if (menu.isEmpty()) return;
    QAction* chosen = menu.exec(at);
    if (!chosen) return;
    // An entry of a submenu is found too, because exec on the outer menu returns it and the pairs
    // share one list.
    for (auto& [action, run] : actions)
        if (action == chosen && run) run();
}

void HvConsole::FillFamilyMenu(QMenu& menu, QTreeWidgetItem* node, TreeMenuActions& actions) {
    const int family = node->type();
    AddEntry(menu, actions, Tr("Add Group..."), [this, node] { AddGroup(node); });
    const QString question =
        family == kNodePSeries ? Tr("Remove all P-Series device groups?") : Tr("Remove all Z-Series device groups?");
    AddEntry(
        menu, actions, Tr("Remove All Groups..."),
        [this, node, question] {
            // The empty name tells RemoveGroups to clear the whole family.
            if (AskYesNo(this, question, QMessageBox::No)) RemoveGroups(node, {});
        },
        node->childCount() > 0);
    AddEntry(menu, actions, Tr("Export Device List Into CSV Format File..."), [this, family] { ExportCsv(family); });
}

void HvConsole::FillGroupMenu(QMenu& menu, QTreeWidgetItem* node, bool p_series, TreeMenuActions& actions) {
    // The name is copied because removing a group rebuilds the nodes and deletes this one while
    // the entry is still running.
    const QString name = node->text(0);
    QTreeWidgetItem* family_node = p_series ? pSeriesItem : zSeriesItem;
    // The members are looked up again when an entry runs, and held for it:
    // a refresh may drop the Locator's records while a dialog is open.
    const auto members = [this, name, p_series] {
        QList<KeldDev*> devices;
        p_series ? GetPSeriesGroupDevices(name, devices) : GetZSeriesGroupDevices(name, devices);
        return devices;
    };
    // Wraps `act` into the argument-free function an entry needs. `members` is captured by value,
    // since this scope is gone when the entry runs.
    const auto with_members = [members](std::function<void(const QList<KeldDev*>&)> act) {
        return [members, act] {
            QList<KeldDev*> devices = members();
            for (KeldDev* device : devices) device->AddRef();
            // The group may have lost its devices since the menu was filled; then nothing runs,
            // and the AddRef and Release loops still balance.
            if (!devices.isEmpty()) act(devices);
            for (KeldDev* device : devices) device->Release();
        };
    };
    // Looked up once while filling, just to enable or grey the entries.
    const bool has_devices = !members().isEmpty();

    AddEntry(menu, actions, Tr("Modify Group..."),
             [this, node, p_series] { p_series ? ModifyPSeriesGroup(node) : ModifyZSeriesGroup(node); });
    AddEntry(menu, actions, Tr("Remove Group..."), [this, family_node, name] {
        // The group's name is plain text in the box.
        if (AskYesNo(this, Tr("Remove group %1?").arg(name), QMessageBox::No)) RemoveGroups(family_node, name);
    });
    menu.addSeparator();

    QMenu* apply = menu.addMenu(Tr("Apply Configuration Profile..."));
    apply->setEnabled(has_devices);
    const QList<QPair<QString, KeldDev*>> rows = EnabledProfileRows(profilesPage);
    if (rows.isEmpty()) apply->addAction(Tr("No configuration profiles available"))->setEnabled(false);
    for (const auto& [text, profile] : rows) {
        // A structured binding cannot be captured by a lambda before C++20, so the pointer gets a
        // variable of its own.
        KeldDev* chosen = profile;
        AddEntry(*apply, actions, text, with_members([this, chosen](const QList<KeldDev*>& devices) {
            ApplyConfigurationProfile(this, chosen, devices);
        }));
    }
    AddEntry(menu, actions, Tr("Store Configuration Profile..."),
             with_members([this](const QList<KeldDev*>& devices) { StoreConfigurationProfile(devices); }), has_devices);
    menu.addSeparator();
    AddEntry(menu, actions, Tr("Reset Group Devices..."),
             with_members([this](const QList<KeldDev*>& devices) { ResetDevices(this, devices); }), has_devices);
    // The firmware entry is offered for P-Series groups alone.
    if (p_series) {
        AddEntry(menu, actions, Tr("Update Device Firmware..."), with_members([this](const QList<KeldDev*>& devices) {
                     PSeriesFirmwareUpdater updater(this, devices);
                     // exec blocks until the updater closes, so the references taken by
                     // with_members cover its whole run.
                     updater.exec();
                 }),
                 has_devices);
    }
}
