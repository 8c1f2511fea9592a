// Applying the system settings page: only what differs from the saved
// values is written, and a saved value moves to the widget's value only
// when the daemon took it; one warning names what was not applied.
#include "console/system_settings/system_settings_view.h"

#include "console/core/console_prompt.h"
#include "console/core/console_routines.h"
#include "console/system_settings/system_settings_view_password.h"
#include "hvapi/station_api.h"
#include "hvapi/system_api.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

namespace {

// The count passed is in UTF-16 units, not bytes, and leaves out the terminator; an empty text
// gives a count of 0.
WideBuffer WideFrom(const QString& text) {
    return WideBuffer(reinterpret_cast<const uint16_t*>(text.utf16()), static_cast<uint32_t>(text.size()));
}

// With `inverted` a checked box gives 0 and an unchecked one 1, which mirrors how the inverted row
// is loaded.
uint32_t CheckValue(const QCheckBox* box, bool inverted = false) { return box->isChecked() != inverted ? 1 : 0; }

}  // namespace

// With the box unchecked the entries do not matter, since ApplyHostAutoLogon then sends just the
// disable call. A refusal puts the focus on the field at fault, and ApplyClicked ends before
// anything is asked or written.
bool SystemSettingsView::CheckAutoLogonEntries() {
    if (!ui.checkBoxMainStationAutoLogon->isChecked()) return true;
    if (!IsValidUserName(ui.lineEditUserName->text().trimmed())) {
        ui.lineEditUserName->setFocus();
        return false;
    }
    // Untouched while the credentials changed, the field still holds the
    // blanks that stand for the stored password: they are no password.
    const bool placeholder = credentialsChanged && !passwordTouched;
    if (ui.lineEditUserPassword->text().isEmpty() || placeholder) {
        ConsoleBox::Warning(this, tr("Please, enter user password."));
        ui.lineEditUserPassword->setFocus();
        return false;
    }
    return true;
}

void SystemSettingsView::ApplyClicked() {
    if (!CheckAutoLogonEntries()) return;
    if (ConsoleBox::Question(this, tr("Do you want to apply system settings?"), QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes) != QMessageBox::Yes)
        return;
    // Each step appends the names of what it could not write and none stops the next one, so one
    // refused setting does not hold back the others.
    QStringList failed;
    ApplyHostAutoLogon(failed);
    ApplyGlobalProperties(failed);
    ApplyRemoteConsole(failed);
    if (!failed.isEmpty())
        ConsoleBox::Warning(this, tr("These settings were not applied:\n%1").arg(failed.join(QChar('\n'))));
    // Runs after a partial failure too, because by now some saved values have moved to the
    // widgets' values and others have not.
    ChangeCheck();
}

void SystemSettingsView::ApplyHostAutoLogon(QStringList& failed) {
    // Without changed credentials no call is made, so the placeholder blanks are not sent in place
    // of the stored password.
    if (!credentialsChanged) {
        passwordTouched = false;
        return;
    }
    const bool on = ui.checkBoxMainStationAutoLogon->isChecked();
    ApiResult result = 0;
    if (on) {
        // The name is trimmed, just as CheckAutoLogonEntries tested it. The password goes out as
        // typed, because blanks at its ends may belong to it.
        WideBuffer user = WideFrom(ui.lineEditUserName->text().trimmed());
        WideBuffer password = WideFrom(ui.lineEditUserPassword->text());
        result = systemApi->SetHostAutoLogin(&user, &password);
    } else {
        result = systemApi->DisableHostAutoLogin();
    }
    if (result < 0) {
        // Kept as changed, so that Apply stays on and sends them again.
        failed << tr("Main Station AutoLogon");
        return;
    }
    savedAutoLogon = on;
    // Keeps the text as the field shows it, blanks included, so that the saved name and the widget
    // are equal after a successful write.
    savedUserName = ui.lineEditUserName->text();
    credentialsChanged = false;
    passwordTouched = false;
}

bool SystemSettingsView::SetGlobal(uint32_t group, int32_t property, uint32_t value) {
    return stationApi->SetGlobalPropertyUINT32(group, property, &value) >= 0;
}

void SystemSettingsView::ApplyGlobalProperties(QStringList& failed) {
    // `widget_value` and `saved` are compared in the widget's own unit, while `written` is the
    // same setting in the daemon's form. A refused write leaves `saved` alone, so the next Apply
    // finds the difference again and retries.
    const auto write_int = [&](int widget_value, int32_t& saved, uint32_t group, int32_t property, uint32_t written,
                               const QString& name) {
        if (widget_value == saved) return;
        if (SetGlobal(group, property, written))
            saved = widget_value;
        else
            failed << name;
    };
    // The saved value is a Qt::CheckState, while the daemon gets 0 or 1. A box that goes to
    // checked is therefore saved as 2 and sent as 1, or sent as 0 when inverted.
    const auto write_box = [&](const QCheckBox* box, int32_t& saved, uint32_t group, int32_t property,
                               const QString& name, bool inverted = false) {
        write_int(box->checkState(), saved, group, property, CheckValue(box, inverted), name);
    };

    const int minutes = ui.spinBoxDisconnectSessionCleanupTimeout->value();
    // The page counts minutes and the daemon seconds: 5 is compared and saved as 5 but sent as
    // 300. Loading divides by 60 again, so both places must change together.
    write_int(minutes, savedCleanupTimeout, 2, 6, static_cast<uint32_t>(minutes) * 60,
              tr("Disconnected session cleanup timeout"));
    const int policy = ui.comboBoxSendMessagePolicy->currentIndex();
    write_int(policy, savedSendMessagePolicy, 2, 2, static_cast<uint32_t>(policy), tr("Send message policy"));
    write_box(ui.checkBoxStartConsoleFromTray, savedConsoleInTray, 2, 3, tr("Start HV-Console from HV-Tray"));
    write_box(ui.checkBoxDisplayDesktopWallpapers, savedWallpapers, 2, 7, tr("Display desktop wallpapers"), true);
    write_box(ui.checkBoxDisplayLastUserName, savedLastUserName, 2, 8, tr("Display last user name"));
    write_box(ui.checkBoxAskUserPermissionToViewSession, savedAskPermission, 5, 2,
              tr("Ask user's permission to view session"));
    const int delay = ui.spinBoxDelayUntilShutdown->value();
    write_int(delay, savedDelayUntilShutdown, 2, 1, static_cast<uint32_t>(delay), tr("Delay until shutdown"));
    write_box(ui.checkBoxVideoStreamingSupport, savedStreaming, 3, 1, tr("Video streaming support"));
    write_box(ui.checkBoxAccelerateFlash, savedAccelerateFlash, 3, 2, tr("Accelerate flash globally"));
    write_box(ui.checkBoxAdaptiveCompression, savedAdaptiveCompression, 3, 4, tr("Adaptive compression"));
    // The slider counts only while adaptive compression is off, the same condition under which
    // loading leaves it enabled. With the box checked its value is neither sent nor taken over as
    // saved.
    if (!ui.checkBoxAdaptiveCompression->isChecked()) {
        const int quality = ui.sliderJpgCompression->value();
        write_int(quality, savedJpgQuality, 3, 3, static_cast<uint32_t>(quality), tr("JPG compression ratio"));
    }
    write_box(ui.checkBoxUsbSupport, savedUsbPortSupport, 2, 9, tr("USB support for P-Series/Z-Series devices"));
    write_box(ui.checkBoxAccessToAttachedUsbDevices, savedUsbStorageAccess, 2, 4, tr("Access to attached USB devices"));
}

void SystemSettingsView::ApplyRemoteConsole(QStringList& failed) {
    const QCheckBox* box = ui.checkBoxEnableRemoteConsole;
    if (box->checkState() != savedRemoteConsole) {
        if (systemApi->SetSystemProperty(9, CheckValue(box)) >= 0)
            savedRemoteConsole = box->checkState();
        else
            failed << tr("Remote console");
    }
    // Loading clears remotePasswordEdited after it fills in the placeholder, so an unedited field
    // is not enciphered and stored as blanks. The password is sent whether or not the switch above
    // was accepted.
    if (box->isChecked() && remotePasswordEdited) {
        std::optional<WideBuffer> block = EncodeRemoteConsolePassword(ui.lineEditRemoteConsolePassword->text());
        // An empty text gives an empty buffer, which is still sent. A text of more than 16 units
        // gives no buffer and counts as failed without a call.
        if (!block || systemApi->SetRemoteConsolePassword(&*block) < 0) {
            failed << tr("Remote console password");
            // Leaves remotePasswordEdited set, so that the next Apply sends the password again.
            return;
        }
    }
    remotePasswordEdited = false;
}
