/*
 * Creates or edits a device group by moving devices between a list of available devices and a list
 * of members. The constructor sets up the fields, FillDevices sorts the devices of one family into
 * the two lists, and the move buttons shift rows between them. The group itself stays untouched
 * until CreateClicked, which rebuilds its name, description and members from the widgets. Each row
 * carries the device's serial number as user data, and that number is what the group stores.
 */
#include "console/devices/device_group_dialog.h"

#include "clientlib/keld_records.h"
#include "clientlib/qt/device_record.h"
#include "console/core/console_prompt.h"
#include "console/core/console_settings.h"
#include "console/core/device_group.h"
#include "console/core/main_console.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>

namespace {

QIcon ModelIcon(std::uint32_t model) {
    if (model == kKeldModelP610) return QIcon(":/images/P610.png");
    if (model == kKeldModelZ610) return QIcon(":/images/Z610.png");
    return QIcon(":/images/pseries.png");
}

bool HasText(const QListWidget& list, const QString& text) {
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row)->text() == text) return true;
    return false;
}

}  // namespace

DeviceGroupDialog::DeviceGroupDialog(QWidget* parent, DeviceGroup* group, int family, HvConsoleSettings* settings)
    : QDialog(parent), group_(group), family_(family), settings_(settings ? settings : &MainConsole()->Settings()) {
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    actionButton = ui.buttonBox->addButton(tr("Create"), QDialogButtonBox::ActionRole);
    actionButton->setIcon(QIcon(":/images/ok.png"));
    // A null group means create mode. In edit mode Apply starts disabled; the text fields are
    // filled before their signals are connected, so only a later edit or a move enables it.
    if (group_) {
        group_name_ = group_->Name;
        description_ = group_->Description;
        ui.lineEditGroupName->setText(group_name_);
        ui.lineEditGroupDescription->setText(description_);
        actionButton->setText(tr("Apply"));
        actionButton->setEnabled(false);
    }
    connect(ui.lineEditGroupName, &QLineEdit::textChanged, this, &DeviceGroupDialog::ContentChanged);
    connect(ui.lineEditGroupDescription, &QLineEdit::textChanged, this, &DeviceGroupDialog::ContentChanged);
    connect(ui.pushButtonRight, &QPushButton::clicked, this, &DeviceGroupDialog::RightClicked);
    connect(ui.pushButtonLeft, &QPushButton::clicked, this, &DeviceGroupDialog::LeftClicked);
    connect(ui.pushButtonAllRight, &QPushButton::clicked, this, &DeviceGroupDialog::AllRightClicked);
    connect(ui.pushButtonAllLeft, &QPushButton::clicked, this, &DeviceGroupDialog::AllLeftClicked);
    connect(actionButton, &QPushButton::clicked, this, &DeviceGroupDialog::CreateClicked);
    connect(ui.buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
}

// Expects no null entries in the list. Rows are added without clearing the lists first, so a
// second call would repeat them.
void DeviceGroupDialog::FillDevices(const QList<KeldDev*>& devices) {
    // Collects the serial numbers handled by the first loop, so that the second adds only members
    // not met there.
    QSet<uint> listed;
    for (KeldDev* device : devices) {
        const bool z_series = device->GetModelCode() == kKeldModelZ610;
        if (z_series != (family_ == kDeviceGroupFamilyZ)) continue;
        const uint serial = device->GetSerialNumber();
        QListWidget* target =
            group_ && group_->members.contains(serial) ? ui.listWigdetGroupDevices : ui.listWidgetAllDevices;
        const QString name = device->GetName();
        // The heads of one Z-series device share its name.
        if (z_series && HasText(*target, name)) {
            listed.insert(serial);
            continue;
        }
        auto* item = new QListWidgetItem(ModelIcon(device->GetModelCode()), name, target);
        item->setData(Qt::UserRole, serial);
        listed.insert(serial);
    }
    // A member switched off in this run keeps its place in the group.
    if (group_) {
        for (uint serial : group_->members) {
            if (listed.contains(serial)) continue;
            listed.insert(serial);
            // Only the serial number is known here, so it serves as the row's text. The row must
            // exist because CreateClicked takes the members from the rows, and a member without
            // one would drop out on Apply.
            auto* item = new QListWidgetItem(QString::number(serial), ui.listWigdetGroupDevices);
            item->setData(Qt::UserRole, serial);
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        }
    }
    ui.listWidgetAllDevices->sortItems();
    ui.listWigdetGroupDevices->sortItems();
}

void DeviceGroupDialog::ContentChanged(const QString&) { actionButton->setEnabled(true); }

void DeviceGroupDialog::Move(QListWidget* from, QListWidget* to) {
    // This is a separate list of pointers, so taking rows out of the widget does not disturb the
    // loop.
    const QList<QListWidgetItem*> selected = from->selectedItems();
    for (QListWidgetItem* item : selected) {
        // An unseen member cannot be picked; it stays where it is.
        if (!(item->flags() & Qt::ItemIsEnabled)) continue;
        // takeItem gives up the item without deleting it, and addItem hands it to the other list
        // with its icon and serial number intact.
        to->addItem(from->takeItem(from->row(item)));
    }
    if (selected.isEmpty()) return;
    from->sortItems();
    to->sortItems();
    actionButton->setEnabled(true);
}

void DeviceGroupDialog::RightClicked() { Move(ui.listWidgetAllDevices, ui.listWigdetGroupDevices); }

void DeviceGroupDialog::LeftClicked() { Move(ui.listWigdetGroupDevices, ui.listWidgetAllDevices); }

void DeviceGroupDialog::AllRightClicked() {
    // Going through the selection reuses Move, with its sorting and its rule for disabled rows.
    ui.listWidgetAllDevices->selectAll();
    RightClicked();
}

void DeviceGroupDialog::AllLeftClicked() {
    ui.listWigdetGroupDevices->selectAll();
    LeftClicked();
}

DeviceGroup* DeviceGroupDialog::FindGroup(const QString& name) const {
    return family_ == kDeviceGroupFamilyZ ? settings_->FindZSeriesDeviceGroup(name) : settings_->FindDeviceGroup(name);
}

void DeviceGroupDialog::RemoveGroup(const QString& name) {
    if (family_ == kDeviceGroupFamilyZ) {
        settings_->RemoveZSeriesDeviceGroup(name);
    } else {
        settings_->RemoveDeviceGroup(name);
    }
}

void DeviceGroupDialog::CreateClicked() {
    const QString name = ui.lineEditGroupName->text().trimmed();
    if (name.isEmpty()) {
        ConsoleBox::Warning(nullptr, tr("Please, enter name of the group."));
        ui.lineEditGroupName->setFocus();
        return;
    }
    // An edited group that keeps its name would find itself here, so an unchanged name is not
    // looked up. In create mode group_name_ is still empty at first, so every name is checked.
    if (name != group_name_ && FindGroup(name)) {
        if (ConsoleBox::Question(this, tr("Group with same name already exists. Replace this group?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        // The old group goes before the new one is filled in, so two groups of one name never
        // stand side by side.
        RemoveGroup(name);
    }
    // An edited group is changed in place and is already in the settings; only a new one is
    // appended further down.
    DeviceGroup* group = group_ ? group_ : new DeviceGroup;
    group_name_ = name;
    description_ = ui.lineEditGroupDescription->text();
    group->Name = group_name_;
    group->Description = description_;
    // Members are rebuilt from scratch, so a row moved out of the group list disappears from the
    // group.
    group->members.clear();
    for (int row = 0; row < ui.listWigdetGroupDevices->count(); ++row)
        group->members << ui.listWigdetGroupDevices->item(row)->data(Qt::UserRole).toUInt();
    if (!group_) {
        (family_ == kDeviceGroupFamilyZ ? settings_->zSeriesDeviceGroups : settings_->deviceGroups) << group;
    }
    accept();
}
