/*
 * Edits a password in two matching entries, with a check box that switches it on or off. The
 * constructor picks the form: a device gives its setup password, otherwise the admin flag gives
 * the stored administrator password, and with neither the entries start empty. OnAccept checks the
 * entries, then either writes the settings or fills the 16-byte block for the opener. The
 * destructor wipes block and entries, so the opener must take its copies before that.
 */
#include "console/dialogs/set_password_dlg.h"

#include "byteorder/little_endian.h"
#include "clientlib/qt/device_record.h"
#include "console/core/console_prompt.h"
#include "console/core/console_settings.h"
#include "console/core/password_wipe.h"
#include "sys/wiped_buffer.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include <cstddef>

namespace {

// Fills the unused tail of the block and also ends a password, so no password in a block can
// contain it.
constexpr std::uint8_t kPadByte = '.';

// Shared by all dialogs and not owned: whoever sets it must reset it to null before the settings
// are destroyed.
HvConsoleSettings* admin_settings = nullptr;

// A copy that shares no buffer, so the edits' own buffers can be wiped
// without touching the stored setting and the other way round.
QString OwnCopy(const QString& text) { return QString(text.constData(), text.size()); }

// An entry that passes gives exactly one byte per character in FillSetupPassword.
bool IsAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 127) return false;
    return true;
}

}  // namespace

void SetAdminPasswordSettings(HvConsoleSettings* settings) { admin_settings = settings; }

SetPasswordDlg::SetPasswordDlg(QWidget* parent, KeldDev* device, bool admin)
    : QDialog(parent), device_(device), admin_(admin) {
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QString start_text;
    if (device_) {
        // The reference covers only the reads below; after the constructor the record is not used
        // again.
        device_->AddRef();
        auto info = device_->GetInfo();
        // The field tells that protection is off, so a nonzero value leaves the box unchecked and
        // the entries disabled.
        if (byteorder::load_le32(info.data() + offsetof(KeldInfoReply, protection_off)) != 0) {
            ui.groupBoxNewPassword->setEnabled(false);
        } else {
            ui.checkBoxEnablePassword->setChecked(true);
            start_text = device_->GetPassword();
        }
        wipe_bytes(info.data(), info.size());
        device_->Release();
        // Makes OnAccept fill the block and leave the administrator password alone, even if the
        // caller passed true.
        admin_ = false;
    } else if (admin_) {
        setWindowTitle(tr("Administrator Password"));
        if (admin_settings) start_text = admin_settings->Admin;
        if (!start_text.isEmpty())
            ui.checkBoxEnablePassword->setChecked(true);
        else
            ui.groupBoxNewPassword->setEnabled(false);
    } else {
        ui.groupBoxNewPassword->setEnabled(false);
    }
    ui.lineEditPassword1->setText(OwnCopy(start_text));
    ui.lineEditPassword2->setText(OwnCopy(start_text));
    // Connected last, as the branches above have already set the group box to match the check box.
    connect(ui.checkBoxEnablePassword, &QCheckBox::stateChanged, this, &SetPasswordDlg::OnCheckBoxEnablePassword);
    connect(ui.buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &SetPasswordDlg::OnAccept);
    connect(ui.buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
}

SetPasswordDlg::~SetPasswordDlg() {
    wipe_bytes(setup_password_.data(), setup_password_.size());
    WipeLineEdit(ui.lineEditPassword1);
    WipeLineEdit(ui.lineEditPassword2);
}

void SetPasswordDlg::OnCheckBoxEnablePassword(int state) { ui.groupBoxNewPassword->setEnabled(state == Qt::Checked); }

// Tests the first entry for being empty, then for ASCII, then against the second, which needs no
// tests of its own once it is equal. Only a mismatch empties the entries; the other refusals leave
// them to be corrected.
bool SetPasswordDlg::EntriesValid() {
    QString first = ui.lineEditPassword1->text();
    if (first.isEmpty()) {
        ConsoleBox::Warning(this, tr("Password cannot be empty."));
        ui.lineEditPassword1->setFocus();
        return false;
    }
    if (!IsAscii(first)) {
        ConsoleBox::Warning(this, tr("Password must contain only ASCII characters."));
        ui.lineEditPassword1->setFocus();
        return false;
    }
    if (ui.lineEditPassword2->text() != first) {
        ConsoleBox::Warning(this, tr("The passwords you typed do not match. Please retype the new password in "
                                     "both boxes."));
        first.clear();  // else the entry's buffer is shared and kept from the wipe
        WipeLineEdit(ui.lineEditPassword1);
        WipeLineEdit(ui.lineEditPassword2);
        ui.lineEditPassword1->setFocus();
        return false;
    }
    return true;
}

// Starts from a block of stops and copies up to the first zero, blank or stop, or until 16 bytes
// are full. "ab cd" gives "ab" and 14 stops; 16 plain characters leave no padding.
void SetPasswordDlg::FillSetupPassword(const QString& password) {
    setup_password_.fill(kPadByte);
    QByteArray bytes = password.toLatin1();
    for (int i = 0; i < bytes.size() && i < static_cast<int>(kKeldSetupPasswordSize); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte == 0 || byte == ' ' || byte == kPadByte) break;
        setup_password_[static_cast<std::size_t>(i)] = byte;
    }
    wipe_bytes(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

void SetPasswordDlg::OnAccept() {
    const bool enabled = ui.checkBoxEnablePassword->isChecked();
    // With the box off the entries go unchecked, yet the device form still fills the block from
    // them, so the opener has to go by the check box.
    if (enabled && !EntriesValid()) return;
    if (admin_) {
        // Without the settings there is nowhere to keep the password; saying
        // it was set would be a lie.
        if (!admin_settings) {
            qWarning("administrator password dialog has no console settings");
            reject();
            return;
        }
        // An empty value is what the constructor takes as no password set.
        admin_settings->Admin = enabled ? OwnCopy(ui.lineEditPassword1->text()) : QString();
    } else {
        FillSetupPassword(ui.lineEditPassword1->text());
    }
    accept();
}
