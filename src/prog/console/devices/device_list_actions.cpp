// The device list pages' context menu of the selected devices and the
// password gate in front of a device's settings.
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_list.h"
#include "console/commands/p_series_firmware_updater.h"
#include "console/core/console_prompt.h"
#include "console/core/main_console.h"
#include "console/devices/device_configuration_actions.h"
#include "console/devices/device_list_view.h"
#include "console/devices/device_password_change.h"
#include "console/devices/device_password_gate.h"
#include "console/profiles/list_view_profiles.h"

#include <QCursor>
#include <QMenu>
#include <QTreeWidget>

#include <memory>

namespace {

// The first enabled row of the Profiles page named `name`, in tree order.
KeldDev* FirstProfileNamed(ListViewProfiles& page, const QString& name) {
    QTreeWidget* tree = page.Tree();
    for (int index = 0; index < tree->topLevelItemCount(); ++index) {
        const QTreeWidgetItem* row = tree->topLevelItem(index);
        if (row->isDisabled() || row->text(0) != name) continue;
        return static_cast<KeldDev*>(row->data(0, Qt::UserRole).value<void*>());
    }
    return nullptr;
}

// Fills the submenu with one entry per enabled row of the Profiles page,
// each keeping the row's name; '&' is shown, not taken as a shortcut.
void FillProfilesMenu(QMenu& submenu, ListViewProfiles* page) {
    if (!page) return;
    QTreeWidget* tree = page->Tree();
    for (int index = 0; index < tree->topLevelItemCount(); ++index) {
        const QTreeWidgetItem* row = tree->topLevelItem(index);
        if (row->isDisabled()) continue;
        QAction* entry = submenu.addAction(QString(row->text(0)).replace('&', "&&"));
        entry->setData(row->text(0));
    }
    if (submenu.isEmpty())
        submenu.addAction(DeviceListView::tr("No configuration profiles available"))->setEnabled(false);
}

// Keeps the listed records alive while the chosen entry runs its modal
// dialogs, in which the page's rows may be rebuilt.
class RecordHold {
public:
    explicit RecordHold(const QList<KeldDev*>& records) {
        for (KeldDev* record : records)
            if (record) {
                record->AddRef();
                records_ << record;
            }
    }
    ~RecordHold() { release_dev_list(records_); }
    RecordHold(const RecordHold&) = delete;
    RecordHold& operator=(const RecordHold&) = delete;

private:
    QList<KeldDev*> records_;
};

}  // namespace

void DeviceListView::ShowDeviceMenu(const QList<KeldDev*>& devices, bool offer_firmware) {
    if (devices.isEmpty()) return;
    QMenu menu(Tree());
    QAction* reset = menu.addAction(tr("Reset Device..."));
    QAction* refresh = menu.addAction(tr("Refresh Device Information"));
    menu.addSeparator();
    QMenu* profiles = menu.addMenu(tr("Apply Configuration Profile..."));
    FillProfilesMenu(*profiles, ProfilesPage());
    QAction* store = menu.addAction(tr("Store Configuration Profile..."));
    menu.addSeparator();
    QAction* firmware = offer_firmware ? menu.addAction(tr("Update Device Firmware...")) : nullptr;
    QAction* password = menu.addAction(tr("Set/Reset Device Password..."));

    QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen) return;
    const RecordHold hold(devices);
    IMainConsole* console = MainConsole();
    DeviceConfigurationActions actions(console ? console->Window() : nullptr, ProfilesPage());
    if (chosen == reset) {
        actions.ResetDevices(this, devices);
    } else if (chosen == refresh) {
        RefreshDevices(devices);
    } else if (chosen == store) {
        actions.StoreConfigurationProfile(devices);
    } else if (firmware && chosen == firmware) {
        auto updater = std::make_unique<PSeriesFirmwareUpdater>(this, devices);
        updater->exec();
    } else if (chosen == password) {
        ChangeDevicePasswords(this, devices, [this](KeldDev* device) { AddOrUpdateDevice(device); });
    } else if (chosen->parent() == profiles && ProfilesPage()) {
        if (KeldDev* profile = FirstProfileNamed(*ProfilesPage(), chosen->data().toString()))
            actions.ApplyConfigurationProfile(this, profile, devices);
    }
}

void DeviceListView::RefreshDevices(const QList<KeldDev*>& devices) {
    for (KeldDev* device : devices) {
        if (!device || device->RefreshInfo()) continue;
        device->SetLive(false);
        // The name comes from the network: shown as plain text.
        ConsoleBox::Warning(this, tr("Failed to communicate with device %1.").arg(device->GetName()));
    }
    ReloadDevices();
}

bool DeviceListView::CheckDevicePassword(QWidget* parent, KeldDev* device) {
    return device && DevicePasswordGiven(parent, *device, parent);
}
