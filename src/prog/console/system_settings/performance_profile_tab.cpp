// The "Performance Profiles" tab of the system settings page: the profile
// lists loaded from the server, the three network kinds' assignments, and
// the field table of one profile with its editor. Every change goes to the
// server at once; the page's Apply button plays no part here.
#include "console/system_settings/system_settings_view.h"

#include "console/core/console_prompt.h"
#include "console/system_settings/performance_profile_dialogs.h"
#include "console/system_settings/performance_profile_source.h"
#include "hvapi/system_api.h"

#include <QBrush>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>

namespace {

constexpr int kNameColumn = 0;
constexpr int kValueColumn = 1;

// Must give the same unsigned type as AddProfiles stores, or findData could miss an id; the
// default id -1 makes the round trip through 4294967295.
QVariant ProfileData(int32_t id) { return QVariant(static_cast<uint32_t>(id)); }
int32_t ProfileIdOf(const QVariant& data) { return static_cast<int32_t>(data.toUInt()); }

void AddProfiles(QComboBox* combo, const std::vector<NamedValue>& profiles) {
    for (const NamedValue& profile : profiles) combo->addItem(profile.name, QVariant(profile.value));
}

}  // namespace

// Runs once, before any filling. The name and assignment combo boxes are not connected here: the
// methods that fill them connect them afterwards, so that filling triggers no slot.
void SystemSettingsView::SetUpPerformanceProfileTab() {
    profilesUi.setupUi(ui.widgetPerformanceProfiles);
    ChainPerformanceProfileFocus(profilesUi, ui.lineEditRemoteConsolePassword, ui.pushButtonApply);
    QTableWidget* table = profilesUi.tableWidgetPerformanceProfileFields;
    table->setColumnCount(2);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setShowGrid(false);
    table->setWordWrap(false);
    // A click in either column opens the editor, which always appears in the value column.
    connect(table, &QTableWidget::cellClicked, this, &SystemSettingsView::EditPerformanceProfileField);
    connect(profilesUi.pushButtonCustomizePerformanceProfileRestoreDefaults, &QPushButton::clicked, this,
            &SystemSettingsView::PerformanceProfileRestoreDefaults);
    connect(profilesUi.pushButtonProfileLAN, &QPushButton::clicked, this,
            &SystemSettingsView::PerformanceProfileAdvancedLAN);
    connect(profilesUi.pushButtonProfileWiFi, &QPushButton::clicked, this,
            &SystemSettingsView::PerformanceProfileAdvancedWiFi);
    connect(profilesUi.pushButtonProfileWAN, &QPushButton::clicked, this,
            &SystemSettingsView::PerformanceProfileAdvancedWAN);
    connect(profilesUi.pushButtonAssignPerformanceProfilesRestoreDefaults, &QPushButton::clicked, this,
            &SystemSettingsView::PerformanceProfilesAssignmentRestoreDefaults);
    connect(profilesUi.pushButtonCreatePerformanceProfile, &QPushButton::clicked, this,
            &SystemSettingsView::CreatePerformanceProfile);
    connect(profilesUi.pushButtonDeletePerformanceProfile, &QPushButton::clicked, this,
            &SystemSettingsView::DeletePerformanceProfile);
}

void SystemSettingsView::LoadPerformanceProfileAssignments() {
    // The bytes are decoded into the page's own table before another server call can replace them.
    // A failed call leaves the table empty, which FillAssignmentCombos takes as nothing to show.
    assignmentTable = ReadAssignmentTable(FetchPerformanceProfileData(*systemApi, kAssignmentTableKind, 0));
}

// Asks with id 0, which for the profile kind is answered with the profile list, while a profile's
// id brings that profile's block. The copy is replaced even on failure, so no stale records
// remain.
void SystemSettingsView::GetPerformanceProfileBlob(uint32_t data_kind, uint16_t magic, ListCopy& copy) {
    copy = CopyListBlock(FetchPerformanceProfileData(*systemApi, data_kind, 0), magic);
}

void SystemSettingsView::FillProfileNameCombo() {
    // All three copies must be fresh before the rest runs: the assignment combo boxes use the
    // profile list, and the field table uses the descriptions and value lists.
    GetPerformanceProfileBlob(kProfileKind, kProfileListMagic, profileList);
    GetPerformanceProfileBlob(kFieldDescriptionsKind, kFieldDescriptionsMagic, fieldDescriptions);
    GetPerformanceProfileBlob(kValueListsKind, kValueListsMagic, valueLists);
    QComboBox* names = profilesUi.comboBoxPerformanceProfileName;
    // Without this, clear() and the first added item would each run the slot and fetch a profile,
    // and the connect at the end would add a second connection on every refill.
    disconnect(names, qOverload<int>(&QComboBox::currentIndexChanged), this,
               &SystemSettingsView::PerformanceProfileNameSelected);
    names->clear();
    FillAssignmentCombos();
    // The tab is removed only when the field descriptions are missing too. If there are some, the
    // method goes on with an empty combo box and merely clears the field table.
    if (assignmentTable.empty() && profileList.count == 0) {
        if (fieldDescriptions.count == 0) {
            // The server keeps no profiles: the tab goes, without a word.
            if (const int index = ui.tabSettings->indexOf(ui.widgetPerformanceProfiles); index >= 0)
                ui.tabSettings->removeTab(index);
            return;
        }
    } else {
        AddProfiles(names, ReadProfileList(profileList));
    }
    // The first item added to an empty combo box becomes current, so this shows the first profile,
    // or clears the table when the index is -1. It is called by hand because the signal is still
    // disconnected.
    PerformanceProfileNameSelected(names->currentIndex());
    connect(names, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SystemSettingsView::PerformanceProfileNameSelected);
}

void SystemSettingsView::FillAssignmentCombos() {
    // Comes first because the table decides below whether the combo boxes get any entries.
    LoadPerformanceProfileAssignments();
    // The order matters: `kind` starts at kLan (1) and is raised once per combo box, so WiFi must
    // be second (2) and WAN third (3).
    const std::pair<QComboBox*, void (SystemSettingsView::*)(int)> combos[] = {
        {profilesUi.comboBoxProfileLAN, &SystemSettingsView::AssignPerformanceProfileLAN},
        {profilesUi.comboBoxProfileWiFi, &SystemSettingsView::AssignPerformanceProfileWiFi},
        {profilesUi.comboBoxProfileWAN, &SystemSettingsView::AssignPerformanceProfileWAN},
    };
    for (const auto& [combo, slot] : combos) {
        // Disconnected before clearing and connected again only after the new selection, so a
        // refill sends no assignment to the server.
        disconnect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
        combo->clear();
    }
    // Without a table the combo boxes stay empty and unconnected until the next refill.
    if (assignmentTable.empty()) return;
    const std::vector<NamedValue> profiles = ReadProfileList(profileList);
    int32_t kind = static_cast<int32_t>(NetworkKind::kLan);
    for (const auto& [combo, slot] : combos) {
        AddProfiles(combo, profiles);
        // Only the wireless network offers the default profile as a choice. A LAN or WAN with
        // nothing assigned finds no entry for -1 below and shows no selection.
        if (combo == profilesUi.comboBoxProfileWiFi)
            combo->addItem(tr("Default profile"), ProfileData(kDefaultProfileId));
        // The loop does not stop at a match, so with several entries for the same network the last
        // one counts, as in the advanced dialog.
        int32_t assigned = kDefaultProfileId;
        for (const AssignmentEntry& entry : assignmentTable)
            if (entry.networkKind == kind && entry.deviceClass == static_cast<int32_t>(DeviceClass::kDefault))
                assigned = entry.profileId;
        combo->setCurrentIndex(combo->findData(ProfileData(assigned)));
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
        ++kind;
    }
}

// Answers 0 when nothing is selected, because empty item data converts to 0.
int32_t SystemSettingsView::SelectedProfileId() const {
    return ProfileIdOf(profilesUi.comboBoxPerformanceProfileName->currentData());
}

void SystemSettingsView::PerformanceProfileNameSelected(int) {
    QTableWidget* table = profilesUi.tableWidgetPerformanceProfileFields;
    // Forgotten first, so an editor that finishes as it goes sends nothing.
    editRow = -1;
    // An item being edited has been taken out of the table, so clearing the table would not delete
    // it; this does.
    editItem.reset();
    table->clearContents();
    table->setRowCount(0);
    // With no profile selected the table simply stays empty.
    if (profilesUi.comboBoxPerformanceProfileName->currentIndex() < 0) return;
    const std::optional<ProfileBlock> profile = ReadProfileBlock(
        FetchPerformanceProfileData(*systemApi, kProfileKind, static_cast<uint32_t>(SelectedProfileId())));
    if (!profile || profile->fields.empty()) return;
    table->setRowCount(static_cast<int>(profile->fields.size()));
    int row = 0;
    for (const ProfileField& field : profile->fields) {
        // The item's type carries the field id. The setters read it back with type(), so an edit
        // does not need the profile block again.
        auto* name = new QTableWidgetItem(FieldName(fieldDescriptions, field.fieldId), static_cast<int>(field.fieldId));
        // The table's own text editing is switched off for both columns; values change only
        // through the widgets EditPerformanceProfileField puts in.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        // Here the type carries the field's kind, which selects the editor, and the user data
        // below holds the key of its value list.
        auto* value = new QTableWidgetItem(ValueText(field, valueLists), field.kind);
        value->setFlags(value->flags() & ~Qt::ItemIsEditable);
        value->setForeground(QBrush(Qt::blue));
        value->setData(Qt::UserRole, QVariant(ListKeyOf(field)));
        table->setItem(row, kNameColumn, name);
        table->setItem(row, kValueColumn, value);
        ++row;
    }
    // Laid out once, not once per row.
    table->hide();
    table->scrollToTop();
    table->resizeRowsToContents();
    table->resizeColumnsToContents();
    table->show();
}

// Puts the item held during the edit back into its cell. The setters update its text after a
// successful change, so the cell then shows the last value the server took.
void SystemSettingsView::CloseFieldEditor() {
    if (editRow == -1 || !editItem) return;
    QTableWidget* table = profilesUi.tableWidgetPerformanceProfileFields;
    if (QWidget* editor = table->cellWidget(editRow, kValueColumn)) {
        // Disconnected before removal, because a spin box losing focus reports that editing has
        // finished and would call the setter while the cell is being taken apart.
        editor->disconnect(this);
        table->removeCellWidget(editRow, kValueColumn);
    }
    // Ownership returns to the table, which leaves `editItem` empty; together with the row of -1
    // this marks that no edit is open.
    table->setItem(editRow, kValueColumn, editItem.release());
    editRow = -1;
}

void SystemSettingsView::EditPerformanceProfileField(int row, int) {
    QTableWidget* table = profilesUi.tableWidgetPerformanceProfileFields;
    // There is room for one open edit, so the earlier row gets its item back before this one gives
    // up its own. Clicking the name of the row being edited closes its editor and opens a new one.
    CloseFieldEditor();
    // takeItem hands over ownership, so from here until the edit closes the item lives in
    // `editItem` and the cell holds only the editor.
    editItem.reset(table->takeItem(row, kValueColumn));
    if (!editItem) {
        editRow = -1;
        return;
    }
    editRow = row;
    switch (editItem->type()) {
    case 1:
    case 4:
    case 5: {
        auto* combo = new QComboBox(table);
        // Offers the values of all lists with the key, in list order.
        for (const NamedValue& value : ValuesOfKey(valueLists, editItem->data(Qt::UserRole).toUInt()))
            combo->addItem(value.name, QVariant(value.value));
        // Matched by the text shown. A built-in word such as "Default" that is no entry of the
        // list leaves nothing selected. The signal is connected afterwards, so this selection is
        // not sent.
        combo->setCurrentIndex(combo->findText(editItem->text(), Qt::MatchExactly | Qt::MatchCaseSensitive));
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                qOverload<int>(&SystemSettingsView::SetPerformanceProfileFieldValue));
        table->setCellWidget(row, kValueColumn, combo);
        break;
    }
    case 2: {
        const QTableWidgetItem* name = table->item(row, kNameColumn);
        // The name item's type is the field id; the range is the default one if no description
        // gives a usable one.
        const NumberRange range = FieldRange(fieldDescriptions, name ? static_cast<uint32_t>(name->type()) : 0);
        auto* spin = new QSpinBox(table);
        spin->setRange(static_cast<int>(range.min), static_cast<int>(range.max));
        // Parsed as 64-bit because a stored value can reach 4294967295, beyond an int, and clamped
        // before the cast: 150000 with the default range shows as 99999.
        spin->setValue(static_cast<int>(std::clamp<qlonglong>(editItem->text().toLongLong(), range.min, range.max)));
        // Fires on Enter or loss of focus, not at each step, so intermediate values are not sent.
        connect(spin, &QSpinBox::editingFinished, this,
                qOverload<>(&SystemSettingsView::SetPerformanceProfileFieldValue));
        table->setCellWidget(row, kValueColumn, spin);
        break;
    }
    default:
        // Kinds without an editor get their item straight back, and no edit counts as open.
        table->setItem(row, kValueColumn, editItem.release());
        editRow = -1;
        break;
    }
    table->resizeColumnToContents(kValueColumn);
}

void SystemSettingsView::SetPerformanceProfileFieldValue(int index) {
    // An index of -1 means the selection was cleared, so there is no value to send.
    if (index == -1 || editRow == -1 || !editItem) return;
    QTableWidget* table = profilesUi.tableWidgetPerformanceProfileFields;
    auto* combo = qobject_cast<QComboBox*>(table->cellWidget(editRow, kValueColumn));
    const QTableWidgetItem* name = table->item(editRow, kNameColumn);
    // The cast gives null if the cell holds no combo box, and then nothing is sent.
    if (!combo || !name) return;
    const int32_t value = static_cast<int32_t>(combo->itemData(index).toUInt());
    // If the server refuses, the held item keeps its old text, which returns to the cell when the
    // editor closes.
    if (systemApi->SetPerformanceProfileField(SelectedProfileId(), name->type(), value) < 0) return;
    editItem->setText(combo->currentText());
}

void SystemSettingsView::SetPerformanceProfileFieldValue() {
    if (editRow == -1 || !editItem) return;
    QTableWidget* table = profilesUi.tableWidgetPerformanceProfileFields;
    auto* spin = qobject_cast<QSpinBox*>(table->cellWidget(editRow, kValueColumn));
    const QTableWidgetItem* name = table->item(editRow, kNameColumn);
    if (!spin || !name) return;
    const int value = spin->value();
    // Editing can finish without a change, for instance on Enter and again on loss of focus.
    // Comparing with the last accepted text keeps the same value from being sent twice.
    if (editItem->text().toLongLong() == value) return;
    if (systemApi->SetPerformanceProfileField(SelectedProfileId(), name->type(), value) < 0) return;
    editItem->setText(QString::number(value));
}

void SystemSettingsView::PerformanceProfileRestoreDefaults() {
    // With no profile there is nothing to reset.
    if (profilesUi.comboBoxPerformanceProfileName->currentIndex() < 0) return;
    if (ConsoleBox::Question(this, tr("Reset selected performance profile?"), QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes) != QMessageBox::Yes)
        return;
    if (systemApi->ResetPerformanceProfile(SelectedProfileId(), 0) < 0) {
        ConsoleBox::Warning(nullptr, tr("Failed to reset selected performance profile."));
        return;
    }
    // Called directly because the selection has not changed and no signal would come. It fetches
    // the profile again, so the table shows the values after the reset.
    PerformanceProfileNameSelected(profilesUi.comboBoxPerformanceProfileName->currentIndex());
}

// Assigns for the default device class only; the other classes are set in the advanced dialog. An
// empty selection is ignored, since its data would read as profile 0.
void SystemSettingsView::AssignFromCombo(NetworkKind kind, const QComboBox* combo) {
    if (combo->currentIndex() < 0) return;
    if (systemApi->AssignPerformanceProfile(static_cast<int32_t>(kind), static_cast<int32_t>(DeviceClass::kDefault),
                                            ProfileIdOf(combo->currentData())) < 0)
        ConsoleBox::Warning(nullptr, tr("Failed to assign performance profile."));
}

void SystemSettingsView::AssignPerformanceProfileLAN(int) {
    AssignFromCombo(NetworkKind::kLan, profilesUi.comboBoxProfileLAN);
}

void SystemSettingsView::AssignPerformanceProfileWiFi(int) {
    AssignFromCombo(NetworkKind::kWiFi, profilesUi.comboBoxProfileWiFi);
}

void SystemSettingsView::AssignPerformanceProfileWAN(int) {
    AssignFromCombo(NetworkKind::kWan, profilesUi.comboBoxProfileWAN);
}

void SystemSettingsView::PerformanceProfilesAssignmentRestoreDefaults() {
    if (ConsoleBox::Question(this, tr("Reset performance profiles assignment?"), QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes) != QMessageBox::Yes)
        return;
    // The zeros stand for all networks (kAll), the default device class (kDefault) and profile 0,
    // which the advanced dialog also sends to reset a class.
    if (systemApi->AssignPerformanceProfile(0, 0, 0) < 0)
        ConsoleBox::Warning(nullptr, tr("Failed to reset performance profiles assignment."));
    // Runs after a failure too, so the combo boxes show what the server reports.
    FillAssignmentCombos();
}

void SystemSettingsView::RunAdvancedAssignment(NetworkKind kind) {
    {
        // The inner block destroys the dialog before the page's combo boxes are refilled.
        PerformanceProfilesAdvancedAssignment dialog(this, static_cast<int>(kind), this);
        dialog.exec();
    }
    // Done however the dialog was closed: its changes went to the server at once, without updating
    // the page's cached table or combo boxes.
    FillAssignmentCombos();
}

void SystemSettingsView::PerformanceProfileAdvancedLAN() { RunAdvancedAssignment(NetworkKind::kLan); }

void SystemSettingsView::PerformanceProfileAdvancedWiFi() { RunAdvancedAssignment(NetworkKind::kWiFi); }

void SystemSettingsView::PerformanceProfileAdvancedWAN() { RunAdvancedAssignment(NetworkKind::kWan); }

void SystemSettingsView::CreatePerformanceProfile() {
    int32_t created = 0;
    {
        CreatePerformanceProfileDialog dialog(this, this);
        dialog.exec();
        // Copied out because the dialog is gone after the closing brace.
        created = dialog.createdProfileId;
    }
    // No profile was made, so the lists and the user's selection stay as they are.
    if (created == 0) return;
    FillProfileNameCombo();
    QComboBox* names = profilesUi.comboBoxPerformanceProfileName;
    // The refill has selected the first profile; this moves on to the new one, and the signal,
    // connected again by then, loads its fields.
    names->setCurrentIndex(names->findData(ProfileData(created)));
}

void SystemSettingsView::DeletePerformanceProfile() {
    int32_t deleted = 0;
    {
        DeletePerformanceProfileDialog dialog(this, this);
        dialog.exec();
        deleted = dialog.deletedProfileId;
    }
    if (deleted == 0) return;
    // Read before the refill, which clears the combo box and with it the current selection.
    const int32_t selected = SelectedProfileId();
    FillProfileNameCombo();
    // The profile on show was the one deleted, so the first profile selected by the refill stays.
    if (deleted == selected) return;
    QComboBox* names = profilesUi.comboBoxPerformanceProfileName;
    // Returns to the profile shown before. With profiles 3, 5 and 7, 5 on show and 7 deleted, the
    // refill selects 3 and this goes back to 5.
    names->setCurrentIndex(names->findData(ProfileData(selected)));
}
