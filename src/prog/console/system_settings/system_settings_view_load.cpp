// Loading the system settings page from the daemon. A row whose value
// cannot be read stays visible but disabled when the daemon does not know
// the setting, and is hidden when the daemon cannot be asked.
#include "console/system_settings/system_settings_view.h"

#include "hvapi/station_api.h"
#include "hvapi/system_api.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace {

enum class ReadOutcome { kRead, kUnknown, kFailed };

// Results of 0 and above are successes. Of the negative ones just kApiListUnavailable means that
// the daemon does not know the setting; every other one counts as a failed request and hides the
// row.
ReadOutcome OutcomeOf(ApiResult result) {
    if (result >= 0) return ReadOutcome::kRead;
    return result == kApiListUnavailable ? ReadOutcome::kUnknown : ReadOutcome::kFailed;
}

// `field` is enabled only when read; it and `companions` are shown unless
// the read failed (or, with `hide_unknown`, the setting is unknown).
void ShowRow(ReadOutcome outcome, QWidget* field, std::initializer_list<QWidget*> companions,
             bool hide_unknown = false) {
    // Companions follow the field's visibility but keep their enabled state, which is why
    // LoadStreaming disables labelPercent itself.
    field->setEnabled(outcome == ReadOutcome::kRead);
    const bool shown = outcome == ReadOutcome::kRead || (outcome == ReadOutcome::kUnknown && !hide_unknown);
    field->setVisible(shown);
    for (QWidget* companion : companions) companion->setVisible(shown);
}

// Check box settings are saved as Qt::CheckState numbers, 0 for unchecked and 2 for checked, so
// that applying can compare them directly with checkState().
Qt::CheckState StateOf(bool checked) { return checked ? Qt::Checked : Qt::Unchecked; }

// Spaces that stand for a stored password, which is never shown.
const QString kAutoLogonPlaceholder(11, QChar(' '));
const QString kRemotePasswordPlaceholder(16, QChar(' '));

}  // namespace

// The cached values are cleared before the loaders set them afresh. Apply is switched off last,
// because filling the widgets raises their change signals, and whatever those did to the button
// must not outlast the load.
void SystemSettingsView::LoadSettings() {
    ClearCachedValues();
    LoadSystemInformation();
    LoadHostAutoLogon();
    LoadGlobalProperties();
    LoadStreaming();
    LoadRemoteConsole();
    if (pSeries_) FillProfileNameCombo();
    ui.pushButtonApply->setEnabled(false);
}

void SystemSettingsView::LoadSystemInformation() {
    SystemInfoRecord record{};
    const bool read = systemApi->GetSystemInfo(&record) >= 0;
    if (read) {
        // The name is taken as 16-bit units and may fill the array without a terminator, so the
        // count also stops at half the array's size in bytes.
        const auto* units = reinterpret_cast<const char16_t*>(record.host_name);
        int length = 0;
        while (length < static_cast<int>(sizeof record.host_name / 2) && units[length] != 0) ++length;
        ui.labelComputerName->setText(QString::fromUtf16(units, length));
        ui.labelSystemUpTime->setText(SystemUpTimeText(record.uptime_seconds));
    }
    for (QWidget* widget : {ui.labelMyComputerName, ui.labelComputerName, ui.labelMySystemUpTime})
        widget->setVisible(read);
}

void SystemSettingsView::LoadHostAutoLogon() {
    QWidget* const widgets[] = {ui.groupBoxAutoLogon, ui.labelUserName,        ui.labelUserPassword,
                                ui.lineEditUserName,  ui.lineEditUserPassword, ui.checkBoxMainStationAutoLogon};
    // All three start disabled and are enabled again only by what was read: the box after a
    // successful read, the two fields only when auto logon is on. After a failed read they stay
    // disabled, so the user cannot edit values that were not loaded.
    ui.checkBoxMainStationAutoLogon->setEnabled(false);
    ui.lineEditUserName->setEnabled(false);
    ui.lineEditUserPassword->setEnabled(false);
    bool enabled = false;
    WideBuffer user;
    const ApiResult result = systemApi->GetHostAutoLogin(&enabled, &user);
    if (result >= 0) {
        savedAutoLogon = enabled;
        if (enabled) {
            // The name ends at the first zero unit or at the end of the buffer, whichever comes
            // first, so a buffer without a terminator is not read past its end.
            uint32_t length = 0;
            while (length < user.Count() && user.Data()[length] != 0) ++length;
            savedUserName = QString::fromUtf16(reinterpret_cast<const char16_t*>(user.Data()), length);
            ui.lineEditUserName->setText(savedUserName);
            // The call above yields only the state and the name. The blanks show that a password
            // is stored, and CheckAutoLogonEntries refuses them as a password once the credentials
            // change.
            ui.lineEditUserPassword->setText(kAutoLogonPlaceholder);
            ui.lineEditUserName->setEnabled(true);
            ui.lineEditUserPassword->setEnabled(true);
        } else {
            savedUserName.clear();
            ui.lineEditUserName->clear();
            ui.lineEditUserPassword->clear();
        }
        ui.checkBoxMainStationAutoLogon->setChecked(enabled);
        ui.checkBoxMainStationAutoLogon->setEnabled(true);
        for (QWidget* widget : widgets) widget->show();
    } else {
        // What is shown stays as it is and counts as saved: nothing unread
        // is ever written.
        savedAutoLogon = ui.checkBoxMainStationAutoLogon->isChecked();
        savedUserName = ui.lineEditUserName->text();
        // A daemon that does not know the setting leaves the group visible but disabled; any other
        // failure hides it.
        const bool shown = result == kApiListUnavailable;
        for (QWidget* widget : widgets) widget->setVisible(shown);
    }
    // Cleared last, because the setText and setChecked calls above raise change signals, and
    // loading must not count as an edit by the user.
    credentialsChanged = false;
    passwordTouched = false;
}

void SystemSettingsView::LoadGlobalProperties() {
    uint32_t value = 0;
    const auto read = [&](uint32_t group, int32_t property) {
        // Reset before each call, so that a value from the property read before cannot pass for
        // this one.
        value = 0;
        return OutcomeOf(stationApi->GetGlobalPropertyUINT32(group, property, &value));
    };
    // A check box row: `inverted` shows 0 as checked.
    const auto load_box = [&](uint32_t group, int32_t property, QCheckBox* box, QLabel* caption, int32_t& saved,
                              bool inverted = false, bool hide_unknown = false) {
        const ReadOutcome outcome = read(group, property);
        if (outcome == ReadOutcome::kRead) {
            // For an inverted row a stored 0 gives (false != true), so the box is checked, and a
            // stored 1 gives (true != true), so it is unchecked. CheckValue turns this round again
            // when applying.
            saved = StateOf((value != 0) != inverted);
            box->setCheckState(static_cast<Qt::CheckState>(saved));
        } else {
            // The box's present state counts as saved, so Apply finds no difference and does not
            // write a setting that could not be read.
            saved = box->checkState();
        }
        ShowRow(outcome, box, {caption}, hide_unknown);
    };

    ReadOutcome outcome = read(2, 6);
    // Seconds are cut to whole minutes: 330 is shown and saved as 5. The daemon keeps its 330
    // until the minutes are changed, since Apply compares minutes.
    savedCleanupTimeout = outcome == ReadOutcome::kRead ? static_cast<int32_t>(value / 60)
                                                        : ui.spinBoxDisconnectSessionCleanupTimeout->value();
    if (outcome == ReadOutcome::kRead) ui.spinBoxDisconnectSessionCleanupTimeout->setValue(savedCleanupTimeout);
    ShowRow(outcome, ui.spinBoxDisconnectSessionCleanupTimeout,
            {ui.labelDisconnectSessionCleanupTimeOut, ui.labelMinutes});

    outcome = read(2, 2);
    // The number becomes a combo box index, so just 1 and 2 are taken as they are. A stored 0 and
    // any unexpected number, say 7, select the first entry. When nothing was read, the present
    // index stays and counts as saved.
    savedSendMessagePolicy = outcome == ReadOutcome::kRead
                                 ? (value == 1 || value == 2 ? static_cast<int32_t>(value) : 0)
                                 : ui.comboBoxSendMessagePolicy->currentIndex();
    ui.comboBoxSendMessagePolicy->setCurrentIndex(savedSendMessagePolicy);
    ShowRow(outcome, ui.comboBoxSendMessagePolicy, {ui.labelSendMessagePolicy});

    load_box(2, 3, ui.checkBoxStartConsoleFromTray, ui.labelStartConsoleFromTray, savedConsoleInTray);
    load_box(2, 7, ui.checkBoxDisplayDesktopWallpapers, ui.labelDisplayDesktopWallpapers, savedWallpapers, true);
    load_box(2, 8, ui.checkBoxDisplayLastUserName, ui.labelDisplayLastUserName, savedLastUserName);
    // The last argument makes this the one row here that disappears when the daemon does not know
    // the setting, instead of staying visible but disabled.
    load_box(5, 2, ui.checkBoxAskUserPermissionToViewSession, ui.labelAskUserPermissionToViewSession,
             savedAskPermission, false, true);

    outcome = read(2, 1);
    savedDelayUntilShutdown =
        outcome == ReadOutcome::kRead ? static_cast<int32_t>(value) : ui.spinBoxDelayUntilShutdown->value();
    // The limit is applied while the value is still unsigned. Cast first, 4294967295 would become
    // -1; limited first, it shows the spin box's maximum.
    if (outcome == ReadOutcome::kRead)
        ui.spinBoxDelayUntilShutdown->setValue(static_cast<int>(
            std::min<uint32_t>(value, static_cast<uint32_t>(ui.spinBoxDelayUntilShutdown->maximum()))));
    ShowRow(outcome, ui.spinBoxDelayUntilShutdown, {ui.labelDelayUntilShutdown, ui.labelSeconds});
}

void SystemSettingsView::LoadStreaming() {
    uint32_t value = 0;
    const auto read = [&](uint32_t group, int32_t property) {
        value = 0;
        return OutcomeOf(stationApi->GetGlobalPropertyUINT32(group, property, &value));
    };

    ReadOutcome outcome = read(3, 2);
    savedAccelerateFlash =
        outcome == ReadOutcome::kRead ? StateOf(value != 0) : ui.checkBoxAccelerateFlash->checkState();
    ui.checkBoxAccelerateFlash->setCheckState(static_cast<Qt::CheckState>(savedAccelerateFlash));
    ShowRow(outcome, ui.checkBoxAccelerateFlash, {ui.labelAccelerateFlash});

    // The quality row has to come before the adaptive compression row. Its ShowRow enables the
    // slider after a good read, and the adaptive row may then disable it; in the other order the
    // slider would end up enabled beside a checked box.
    outcome = read(3, 3);
    if (outcome == ReadOutcome::kRead) {
        // A stored 0 is shown as kMinJpgQuality. The upper limit keeps a value above INT32_MAX
        // from turning negative in the signed saved value.
        savedJpgQuality = value == 0 ? kMinJpgQuality : static_cast<int32_t>(std::min<uint32_t>(value, INT32_MAX));
        ui.sliderJpgCompression->setValue(savedJpgQuality);
    } else {
        savedJpgQuality = ui.sliderJpgCompression->value();
    }
    ShowRow(outcome, ui.sliderJpgCompression, {ui.labelJpgCompressionRatio, ui.labelPercent});

    outcome = read(3, 4);
    savedAdaptiveCompression =
        outcome == ReadOutcome::kRead ? StateOf(value != 0) : ui.checkBoxAdaptiveCompression->checkState();
    ui.checkBoxAdaptiveCompression->setCheckState(static_cast<Qt::CheckState>(savedAdaptiveCompression));
    // The slider is a companion here, so this row has the last word on whether the slider and its
    // percent label are visible, whatever the quality row decided.
    ShowRow(outcome, ui.checkBoxAdaptiveCompression, {ui.sliderJpgCompression, ui.labelPercent});
    // The slider stays usable only when adaptive compression was read and is off. Nothing is
    // enabled here: in that case the slider keeps the state the quality row gave it.
    if (outcome != ReadOutcome::kRead || ui.checkBoxAdaptiveCompression->isChecked()) {
        ui.sliderJpgCompression->setEnabled(false);
        ui.labelPercent->setEnabled(false);
    }

    outcome = read(3, 1);
    savedStreaming =
        outcome == ReadOutcome::kRead ? StateOf(value != 0) : ui.checkBoxVideoStreamingSupport->checkState();
    ui.checkBoxVideoStreamingSupport->setCheckState(static_cast<Qt::CheckState>(savedStreaming));
    ShowRow(outcome, ui.checkBoxVideoStreamingSupport, {ui.labelVideoStreamingSupport});
    // The dependants follow only a value that the daemon gave. After a failed read they are left
    // as they are, although savedStreaming was filled from the box.
    if (outcome == ReadOutcome::kRead) SetStreamingDependants(savedStreaming == Qt::Checked);

    // Simpler than the lambda of the same name in LoadGlobalProperties: 0 means unchecked for both
    // rows, and an unknown setting stays visible but disabled.
    const auto load_box = [&](uint32_t group, int32_t property, QCheckBox* box, QLabel* caption, int32_t& saved) {
        const ReadOutcome box_outcome = read(group, property);
        saved = box_outcome == ReadOutcome::kRead ? StateOf(value != 0) : box->checkState();
        box->setCheckState(static_cast<Qt::CheckState>(saved));
        ShowRow(box_outcome, box, {caption});
    };
    load_box(2, 4, ui.checkBoxAccessToAttachedUsbDevices, ui.labelAccessToAttachedUsbDevices, savedUsbStorageAccess);
    ui.groupBoxUsbSupport->setTitle(tr("USB Support"));
    load_box(2, 9, ui.checkBoxUsbSupport, ui.labelUsbSupport, savedUsbPortSupport);
}

void SystemSettingsView::LoadRemoteConsole() {
    savedRemoteConsole = Qt::Unchecked;
    uint32_t enabled = 0;
    // A failed read counts as switched off, the same as a stored 0; this row is neither hidden nor
    // disabled.
    if (systemApi->GetSystemProperty(9, &enabled) >= 0 && enabled != 0) savedRemoteConsole = Qt::Checked;
    ui.checkBoxEnableRemoteConsole->setCheckState(static_cast<Qt::CheckState>(savedRemoteConsole));
    WideBuffer stored;
    // The stored value is not deciphered here. That it holds at least one unit is enough to show
    // the placeholder, and a failed read looks like no password.
    if (systemApi->GetRemoteConsolePassword(&stored) >= 0 && stored.Count() > 0)
        ui.lineEditRemoteConsolePassword->setText(kRemotePasswordPlaceholder);
    else
        ui.lineEditRemoteConsolePassword->clear();
    // The field can be edited only while the remote console is on, the same condition under which
    // ApplyRemoteConsole sends a password.
    ui.lineEditRemoteConsolePassword->setEnabled(savedRemoteConsole == Qt::Checked);
    // The field shows the placeholder again: an earlier edit is dropped.
    remotePasswordEdited = false;
}
