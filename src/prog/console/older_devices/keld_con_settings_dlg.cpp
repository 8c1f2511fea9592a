/*
 * Edits the name, connections and auto-connect choice of a device or stored profile on two
 * parallel copies: loaded_ holds the last committed state and working_ takes the edits. A list row
 * carries its position in these vectors as its item type, which leads back from the row to its
 * connection. OnAccept compares the copies and, if they differ, sends them to the device through
 * ApplyToDevice or has them saved with the stored profiles. Commit makes the edited state the
 * loaded one and passes it to the record.
 */
#include "console/older_devices/keld_con_settings_dlg.h"

#include "clientlib/qt/device_record.h"
#include "console/core/console_prompt.h"
#include "console/core/hv_custom_event.h"
#include "console/core/profile_store.h"
#include "console/older_devices/keld_con_details_dlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int kListedRows = 3;

}  // namespace

KeldConSettingsDlg::KeldConSettingsDlg(QWidget* parent, KeldDev* device, IProfileStore* profile_view)
    : QDialog(parent), profile_view_(profile_view) {
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // -1 marks an entry with nothing behind it, to tell it from 0, which stands for "Disabled".
    auto_connect_map_.fill(-1);
    if (device) {
        device_ = device;
        device_->AddRef();
        loaded_name_ = edited_name_ = device_->GetName();
        ui.lineEditName->setText(loaded_name_);
        loaded_auto_connect_ = edited_auto_connect_ = device_->GetAutoConnect();
        for (int index = 0; index < kMaxConnections; ++index) {
            KeldProfile* profile = nullptr;
            // Absent slots are skipped, so a position in the vectors can differ from the slot:
            // without slot 0, slot 1 sits at position 0. The auto-connect choice therefore uses
            // the connection's own index field, not its position.
            if (!device_->GetProfile(index, profile)) continue;
            loaded_.push_back(std::make_unique<KeldProfile>(*profile));
            working_.push_back(std::make_unique<KeldProfile>(*profile));
        }
        for (std::size_t row = 0; row < loaded_.size(); ++row) {
            auto* item = new QListWidgetItem(loaded_[row]->Name, nullptr, static_cast<int>(row));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(loaded_[row]->IsEnabled() ? Qt::Checked : Qt::Unchecked);
            ui.listWidgetConnections->addItem(item);
        }
    }
    if (profile_view_) ui.labelName->setText(tr("Profile name:"));
    UpdateAutoConnect(nullptr);
    ui.pushButtonEdit->setEnabled(false);
    ui.pushButtonControl->setEnabled(false);
    // Connected only after the rows and the combo box are filled, so setting the first check marks
    // does not run the slots on a half-built dialog.
    connect(ui.pushButtonEdit, &QPushButton::clicked, this, &KeldConSettingsDlg::OnButtonEditClicked);
    connect(ui.pushButtonControl, &QPushButton::clicked, this, &KeldConSettingsDlg::OnButtonControlClicked);
    connect(ui.listWidgetConnections, &QListWidget::itemChanged, this, &KeldConSettingsDlg::OnItemChanged);
    connect(ui.listWidgetConnections, &QListWidget::currentItemChanged, this,
            &KeldConSettingsDlg::OnCurrentItemChanged);
    connect(ui.listWidgetConnections, &QListWidget::itemDoubleClicked, this, &KeldConSettingsDlg::OnItemDoubleClicked);
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &KeldConSettingsDlg::OnAccept);
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

KeldConSettingsDlg::~KeldConSettingsDlg() {
    // Clearing the list can report a change of the current item; blocked signals keep the slots
    // from running during teardown.
    ui.listWidgetConnections->blockSignals(true);
    ui.listWidgetConnections->clear();
    if (device_) device_->Release();
}

void KeldConSettingsDlg::OnButtonControlClicked() {
    QListWidgetItem* row = ui.listWidgetConnections->currentItem();
    if (!row) return;
    // setCheckState reports the change through itemChanged.
    row->setCheckState(row->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void KeldConSettingsDlg::OnItemChanged(QListWidgetItem* item) { UpdateAutoConnect(item); }

void KeldConSettingsDlg::OnCurrentItemChanged(QListWidgetItem* current, QListWidgetItem*) { UpdateButtons(current); }

void KeldConSettingsDlg::OnItemDoubleClicked(QListWidgetItem* item) { EditConnection(item); }

void KeldConSettingsDlg::OnButtonEditClicked() { EditConnection(ui.listWidgetConnections->currentItem()); }

// Takes over a row's check mark and rebuilds the auto-connect box. The order matters: the current
// choice is read through the old map before box and map are refilled, since clearing first would
// lose it. A null row means no mark changed.
void KeldConSettingsDlg::UpdateAutoConnect(QListWidgetItem* row) {
    if (row && row->type() >= 0 && static_cast<std::size_t>(row->type()) < working_.size())
        working_[static_cast<std::size_t>(row->type())]->enabled = row->checkState() == Qt::Checked;

    // Keep a choice made in the list since the last rebuild.
    const int shown = ui.comboBoxAutoConnect->currentIndex();
    if (shown >= 0 && shown < kMaxConnections && auto_connect_map_[static_cast<std::size_t>(shown)] >= 0)
        edited_auto_connect_ = auto_connect_map_[static_cast<std::size_t>(shown)];

    ui.comboBoxAutoConnect->clear();
    auto_connect_map_.fill(-1);
    ui.comboBoxAutoConnect->addItem(tr("Disabled"));
    // With connections of index 1, 2 and 3, all with their own server and 2 disabled, the map
    // becomes 0, 1, 3 and then -1, so entry 2 of the box stands for connection 3.
    auto_connect_map_[0] = 0;
    // If the chosen connection is no longer offered, for instance because it was just unchecked,
    // the box falls back to "Disabled". The next rebuild takes that over as the choice, so
    // checking the connection again does not bring it back.
    int selected = 0;
    for (const auto& connection : working_) {
        // Only a connection with its own server can be chosen.
        if (!connection->IsEnabled() || connection->auto_detect || connection->index <= 0) continue;
        const int entry = ui.comboBoxAutoConnect->count();
        // "Disabled" uses one of the eight map entries, which leaves room for seven connections.
        if (entry >= kMaxConnections) break;
        ui.comboBoxAutoConnect->addItem(connection->Name);
        auto_connect_map_[static_cast<std::size_t>(entry)] = connection->index;
        if (connection->index == edited_auto_connect_) selected = entry;
    }
    ui.comboBoxAutoConnect->setCurrentIndex(selected);
    UpdateButtons(row ? row : ui.listWidgetConnections->currentItem());
}

void KeldConSettingsDlg::UpdateButtons(QListWidgetItem* row) {
    ui.pushButtonEdit->setEnabled(row != nullptr);
    ui.pushButtonControl->setEnabled(row != nullptr);
    if (row) ui.pushButtonControl->setText(row->checkState() == Qt::Checked ? tr("Disable") : tr("Enable"));
}

void KeldConSettingsDlg::EditConnection(QListWidgetItem* row) {
    if (!row || row->type() < 0 || static_cast<std::size_t>(row->type()) >= working_.size()) return;
    KeldProfile& connection = *working_[static_cast<std::size_t>(row->type())];
    auto dialog = std::make_unique<KeldConDetailsDlg>(this);
    dialog->SetProfile(connection);
    if (dialog->exec() != QDialog::Accepted) return;
    // Copied back only after OK, and only into working_; the device or stored profile sees it when
    // this dialog is accepted.
    connection = dialog->Profile();
    // A changed name raises itemChanged, so the auto-connect box is rebuilt with the new name too.
    for (int i = 0; i < kListedRows && i < ui.listWidgetConnections->count(); ++i) {
        QListWidgetItem* item = ui.listWidgetConnections->item(i);
        if (item->type() >= 0 && static_cast<std::size_t>(item->type()) < working_.size())
            item->setText(working_[static_cast<std::size_t>(item->type())]->Name);
    }
}

// Compares members, not widgets, so the edited name and choice have to be read from the widgets
// first, as OnAccept does. A connection without a loaded counterpart counts as changed.
bool KeldConSettingsDlg::Changed() const {
    for (std::size_t i = 0; i < working_.size(); ++i) {
        if (i >= loaded_.size() || !loaded_[i] || *working_[i] != *loaded_[i]) return true;
    }
    return edited_name_ != loaded_name_ || edited_auto_connect_ != loaded_auto_connect_;
}

void KeldConSettingsDlg::OnAccept() {
    edited_name_ = ui.lineEditName->text().trimmed();
    const int entry = ui.comboBoxAutoConnect->currentIndex();
    // No selection, or an entry the map marks with -1, counts as 0, "Disabled".
    edited_auto_connect_ =
        entry >= 0 && entry < kMaxConnections ? std::max(auto_connect_map_[static_cast<std::size_t>(entry)], 0) : 0;
    if (!Changed()) {
        accept();
        return;
    }
    if (!profile_view_) {
        // ApplyToDevice commits by itself. When it fails, the dialog stays open with the edits in
        // place.
        if (ApplyToDevice()) accept();
        return;
    }
    if (edited_name_ != loaded_name_) {
        KeldDev* other = profile_view_->FindProfile(edited_name_);
        // Finding the edited record itself under the new name is no conflict.
        if (other && other != device_) {
            const QString question =
                tr("Profile with name \"%1\" already exists.\n\nReplace this profile?").arg(edited_name_);
            if (ConsoleBox::Question(ConsoleMainWindow(), question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) != QMessageBox::Yes)
                return;
            // Removed before Commit renames this record; afterwards both could bear the name, and
            // removal by name could take the wrong one.
            profile_view_->RemoveProfile(edited_name_);
        }
    }
    // Commit comes before the save, so that the record already holds the edits when the profiles
    // are written.
    Commit();
    profile_view_->SaveProfiles();
    accept();
}

void KeldConSettingsDlg::customEvent(QEvent* event) {
    if (event->type() == CommandEventType(ConsoleCommand::kSenderNotifyStep)) Commit();
}

void KeldConSettingsDlg::Commit() {
    loaded_auto_connect_ = edited_auto_connect_;
    loaded_name_ = edited_name_;
    loaded_.resize(working_.size());
    // Fresh copies, so that later edits in working_ do not show through in loaded_ and hide a
    // change.
    for (std::size_t i = 0; i < working_.size(); ++i) loaded_[i] = std::make_unique<KeldProfile>(*working_[i]);
    if (!device_) return;
    for (const auto& connection : working_) device_->SetProfile(*connection);
    device_->SetName(edited_name_);
    device_->SetAutoConnect(edited_auto_connect_);
    if (parent()) SendDeviceChanged(parent(), device_);
}
