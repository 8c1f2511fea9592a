/*
 * Builds the three dialogs with fixed layouts and sends their changes to the server through the
 * system API. The assignment dialog sends a change as soon as a combo box changes, so its signals
 * are connected only after the first selection is made, and blocked when the selection is
 * refreshed. The create and delete dialogs act on their button and, on success, store the
 * profile's id before accepting. Since Close accepts as well, a caller learns from that id, not
 * from the dialog's result, whether anything happened.
 */
#include "console/system_settings/performance_profile_dialogs.h"

#include "console/core/console_prompt.h"
#include "console/system_settings/performance_profile_source.h"
#include "console/system_settings/system_settings_view.h"
#include "hvapi/system_api.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

constexpr int kDialogWidth = 300;
constexpr int kRowWidth = 280;

// Ids are kept unsigned, the type AddProfiles stores, so findData compares like with like; -1 is
// stored as 4294967295 and ProfileIdOf turns it back into -1.
QVariant ProfileData(int32_t id) { return QVariant(static_cast<uint32_t>(id)); }
int32_t ProfileIdOf(const QVariant& data) { return static_cast<int32_t>(data.toUInt()); }

// A fixed-size dialog without the context help button.
void SetUpFixedDialog(QDialog& dialog, int height) {
    dialog.setWindowFlags((dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setFixedSize(kDialogWidth, height);
}

QLabel* RowLabel(QDialog* dialog, int y) {
    auto* label = new QLabel(dialog);
    label->setGeometry(10, y, kRowWidth, 20);
    // Plain text keeps markup characters in a label from being interpreted.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QComboBox* RowCombo(QDialog* dialog, int y) {
    auto* combo = new QComboBox(dialog);
    combo->setGeometry(10, y, kRowWidth, 25);
    return combo;
}

// Close accepts; the action button is returned.
QPushButton* ButtonRow(QDialog* dialog, QDialogButtonBox*& box, int y, const QString& action) {
    // The box and its buttons belong to the dialog and go with it. The action button is left
    // unconnected, so each constructor decides whether it does anything.
    box = new QDialogButtonBox(Qt::Horizontal, dialog);
    box->setGeometry(10, y, kRowWidth, 25);
    QObject::connect(box->addButton(QDialogButtonBox::Close), &QPushButton::clicked, dialog, &QDialog::accept);
    return box->addButton(action, QDialogButtonBox::ActionRole);
}

void AddProfiles(QComboBox* combo, const std::vector<NamedValue>& profiles) {
    // The profile's id travels as item data, since the index says nothing about it.
    for (const NamedValue& profile : profiles) combo->addItem(profile.name, QVariant(profile.value));
}

bool AskYes(QWidget* parent, const QString& text) {
    // Yes is the default button; anything other than Yes, such as dismissing the box, counts as a
    // refusal.
    return ConsoleBox::Question(parent, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

}  // namespace

WideProfileName ToWideProfileName(const QString& name) {
    WideProfileName wide;
    // UCS-4 joins surrogate pairs, so a character outside the basic plane takes one slot instead
    // of two. A name of 300 characters is cut to 255, and the last slot keeps its zero.
    const QVector<uint> characters = name.toUcs4();
    const int length = std::min<int>(characters.size(), kMaxProfileNameLength);
    for (int index = 0; index < length; ++index) wide.characters[index] = static_cast<wchar_t>(characters[index]);
    return wide;
}

PerformanceProfilesAdvancedAssignment::PerformanceProfilesAdvancedAssignment(QWidget* parent, int network_kind,
                                                                             SystemSettingsView* page)
    : QDialog(parent), networkKind(network_kind), page(page), systemApi(page->SystemApi()) {
    SetUpFixedDialog(*this, 300);
    switch (network_kind) {
    case 1: setWindowTitle(tr("High-Speed Network Performance Profiles")); break;
    case 2: setWindowTitle(tr("Wireless Network Performance Profiles")); break;
    default: setWindowTitle(tr("Low-Speed Network Performance Profiles")); break;
    }
    labelDefault = RowLabel(this, 10);
    comboDefault = RowCombo(this, 30);
    labelP420 = RowLabel(this, 60);
    comboP420 = RowCombo(this, 80);
    labelP610 = RowLabel(this, 110);
    comboP610 = RowCombo(this, 130);
    labelZ610 = RowLabel(this, 160);
    comboZ610 = RowCombo(this, 180);
    labelMellick = RowLabel(this, 210);
    comboMellick = RowCombo(this, 230);
    labelDefault->setText(tr("Default:"));
    labelP420->setText(tr("P410/P420 device:"));
    labelP610->setText(tr("P610 device:"));
    labelZ610->setText(tr("Z610 device:"));
    labelMellick->setText(tr("Mellick:"));
    QPushButton* restore = ButtonRow(this, buttonBox, 265, tr("Restore Defaults"));

    // The list is fetched once, so all five combo boxes offer the same profiles in the same order.
    const std::vector<NamedValue> profiles = page->Profiles();
    for (QComboBox* combo : {comboDefault, comboP420, comboP610, comboZ610, comboMellick}) AddProfiles(combo, profiles);
    // A device class may fall back to the default profile. The combo box for the default class
    // itself offers that entry only for the wireless network.
    for (QComboBox* combo : {comboP420, comboP610, comboZ610, comboMellick})
        combo->addItem(tr("Default profile"), ProfileData(kDefaultProfileId));
    if (network_kind == static_cast<int>(NetworkKind::kWiFi))
        comboDefault->addItem(tr("Default profile"), ProfileData(kDefaultProfileId));
    // Done before the signals are connected; otherwise opening the dialog would send the current
    // assignments back to the server.
    SelectAssignedProfiles();

    const auto changed = qOverload<int>(&QComboBox::currentIndexChanged);
    connect(comboDefault, changed, this, &PerformanceProfilesAdvancedAssignment::AssignForDefault);
    connect(comboP420, changed, this, &PerformanceProfilesAdvancedAssignment::AssignForP420);
    connect(comboP610, changed, this, &PerformanceProfilesAdvancedAssignment::AssignForP610);
    connect(comboZ610, changed, this, &PerformanceProfilesAdvancedAssignment::AssignForZ610);
    connect(comboMellick, changed, this, &PerformanceProfilesAdvancedAssignment::AssignForMellick);
    connect(restore, &QPushButton::clicked, this, &PerformanceProfilesAdvancedAssignment::RestoreDefaults);
}

void PerformanceProfilesAdvancedAssignment::SelectAssignedProfiles() {
    const std::pair<QComboBox*, DeviceClass> combos[] = {
        {comboDefault, DeviceClass::kDefault}, {comboP420, DeviceClass::kP420},       {comboP610, DeviceClass::kP610},
        {comboZ610, DeviceClass::kZ610},       {comboMellick, DeviceClass::kMellick},
    };
    for (const auto& [combo, device_class] : combos) {
        // Stays at the default id when the table has no entry for this network and class.
        int32_t assigned = kDefaultProfileId;
        for (const AssignmentEntry& entry : page->AssignmentTable())
            if (entry.networkKind == networkKind && entry.deviceClass == static_cast<int32_t>(device_class))
                assigned = entry.profileId;
        // findData answers -1 for an id the combo box lacks, which clears the selection. That is
        // the case for the default class on a LAN or WAN with nothing assigned, as no default
        // entry is offered there.
        combo->setCurrentIndex(combo->findData(ProfileData(assigned)));
    }
}

void PerformanceProfilesAdvancedAssignment::Assign(QComboBox* combo, int32_t device_class) {
    // With nothing selected there is no id to send, and empty data would read as profile 0, the
    // value RestoreDefaults uses to reset.
    if (combo->currentIndex() < 0) return;
    if (systemApi->AssignPerformanceProfile(networkKind, device_class, ProfileIdOf(combo->currentData())) < 0)
        ConsoleBox::Warning(nullptr, tr("Failed to assign performance profile."));
}

// The slots ignore the index they are given, because Assign reads the combo box's current data.
void PerformanceProfilesAdvancedAssignment::AssignForDefault(int) {
    Assign(comboDefault, static_cast<int32_t>(DeviceClass::kDefault));
}
void PerformanceProfilesAdvancedAssignment::AssignForP420(int) {
    Assign(comboP420, static_cast<int32_t>(DeviceClass::kP420));
}
void PerformanceProfilesAdvancedAssignment::AssignForP610(int) {
    Assign(comboP610, static_cast<int32_t>(DeviceClass::kP610));
}
void PerformanceProfilesAdvancedAssignment::AssignForZ610(int) {
    Assign(comboZ610, static_cast<int32_t>(DeviceClass::kZ610));
}
void PerformanceProfilesAdvancedAssignment::AssignForMellick(int) {
    Assign(comboMellick, static_cast<int32_t>(DeviceClass::kMellick));
}

void PerformanceProfilesAdvancedAssignment::RestoreDefaults() {
    if (!AskYes(this, tr("Reset performance profiles assignment?"))) return;
    // The texts are only marked for translation here and translated when a warning is shown.
    const std::pair<DeviceClass, const char*> resets[] = {
        {DeviceClass::kDefault, QT_TR_NOOP("Failed to reset default performance profile.")},
        {DeviceClass::kP420, QT_TR_NOOP("Failed to reset P410/P420 performance profile.")},
        {DeviceClass::kP610, QT_TR_NOOP("Failed to reset P610 performance profile.")},
        {DeviceClass::kZ610, QT_TR_NOOP("Failed to reset Z610 performance profile.")},
        {DeviceClass::kMellick, QT_TR_NOOP("Failed to reset Mellick performance profile.")},
    };
    // Each device class is reset on its own by assigning profile 0. A failure warns and the loop
    // goes on, so the other classes are still reset.
    for (const auto& [device_class, failure] : resets)
        if (systemApi->AssignPerformanceProfile(networkKind, static_cast<int32_t>(device_class), 0) < 0)
            ConsoleBox::Warning(nullptr, tr(failure));
    // SelectAssignedProfiles reads the page's cached table, so the table has to be loaded again
    // first.
    page->LoadPerformanceProfileAssignments();
    // The blockers last until the function returns. Without them the new selections would run the
    // Assign slots and send explicit assignments right after the reset.
    const QSignalBlocker b1(comboDefault), b2(comboP420), b3(comboP610), b4(comboZ610), b5(comboMellick);
    SelectAssignedProfiles();
}

CreatePerformanceProfileDialog::CreatePerformanceProfileDialog(QWidget* parent, SystemSettingsView* page)
    : QDialog(parent) {
    SetUpFixedDialog(*this, 150);
    setWindowTitle(tr("Create Performance Profile"));
    templateLabel = RowLabel(this, 10);
    templateLabel->setText(tr("Select template performance profile:"));
    templateCombo = RowCombo(this, 30);
    nameLabel = RowLabel(this, 60);
    nameLabel->setText(tr("Enter profile name:"));
    nameEdit = new QLineEdit(this);
    nameEdit->setGeometry(10, 80, kRowWidth, 25);
    // The edit counts UTF-16 units, of which a name has at least as many as characters, so
    // ToWideProfileName cuts nothing typed here.
    nameEdit->setMaxLength(kMaxProfileNameLength);
    QPushButton* create = ButtonRow(this, buttonBox, 115, tr("Create Profile"));
    const std::vector<NamedValue> profiles = page->Profiles();
    // A new profile needs a template. Without one the button stays disabled and unconnected, and
    // `systemApi` stays null, so CreateProfile must not run in this state.
    if (profiles.empty()) {
        create->setEnabled(false);
        return;
    }
    systemApi = page->SystemApi();
    AddProfiles(templateCombo, profiles);
    connect(create, &QPushButton::clicked, this, &CreatePerformanceProfileDialog::CreateProfile);
}

void CreatePerformanceProfileDialog::CreateProfile() {
    const QString name = nameEdit->text();
    if (name.isEmpty()) {
        ConsoleBox::Warning(nullptr, tr("Please, enter profile name."));
        nameEdit->setFocus();
        return;
    }
    // The template list holds every profile the page knows, so it doubles as the list of names
    // taken. Case counts: "Office" and "office" are different names.
    if (templateCombo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) {
        ConsoleBox::Warning(nullptr, tr("Profile with this name already exists."));
        nameEdit->setFocus();
        return;
    }
    const int32_t template_id = ProfileIdOf(templateCombo->currentData());
    const WideProfileName wide = ToWideProfileName(name);
    int32_t new_id = 0;
    // On failure the dialog stays open with its input, so the user can try again.
    if (systemApi->AddPerformanceProfile(template_id, wide.characters, &new_id) < 0) {
        ConsoleBox::Warning(nullptr, tr("Failed to create performance profile."));
        return;
    }
    // Set only after the server has made the profile; the caller reads it once exec() returns.
    createdProfileId = new_id;
    accept();
}

DeletePerformanceProfileDialog::DeletePerformanceProfileDialog(QWidget* parent, SystemSettingsView* page)
    : QDialog(parent), systemApi(page->SystemApi()) {
    SetUpFixedDialog(*this, 100);
    setWindowTitle(tr("Delete Performance Profile"));
    label = RowLabel(this, 10);
    label->setText(tr("Select performance profile to delete:"));
    profileCombo = RowCombo(this, 30);
    QPushButton* remove = ButtonRow(this, buttonBox, 65, tr("Delete Profile"));
    // Asks the server for every profile's block, since the deletable flag is stored there and not
    // in the list. Each block is decoded before the next call, which would end the validity of its
    // bytes.
    for (const NamedValue& profile : page->Profiles()) {
        const std::optional<ProfileBlock> block =
            ReadProfileBlock(FetchPerformanceProfileData(*systemApi, kProfileKind, profile.value));
        // A profile whose block cannot be read is left out, just like one that is not deletable.
        if (block && block->deletable) profileCombo->addItem(profile.name, QVariant(profile.value));
    }
    if (profileCombo->count() > 0) {
        connect(remove, &QPushButton::clicked, this, &DeletePerformanceProfileDialog::DeleteProfile);
        return;
    }
    // The prompt label is reused for the message, and the button stays unconnected as well as
    // disabled.
    label->setText(tr("No profiles to delete."));
    profileCombo->setEnabled(false);
    remove->setEnabled(false);
}

void DeletePerformanceProfileDialog::DeleteProfile() {
    if (!AskYes(this, tr("Delete selected performance profile?"))) return;
    const int32_t id = ProfileIdOf(profileCombo->currentData());
    if (systemApi->RemovePerformanceProfile(id) < 0) {
        ConsoleBox::Warning(nullptr, tr("Failed to delete performance profile."));
        return;
    }
    // Reached only after a successful removal; a refusal or a failure leaves it 0 and the dialog
    // open.
    deletedProfileId = id;
    accept();
}
