/*
 * Edits one connection's settings in a private copy of its profile. SetProfile copies the profile
 * in and fills the widgets, the slots enable or disable dependent fields as the choices change,
 * and OnAccept checks the input and writes it to the copy before closing. SetProfile has to run
 * before the dialog is shown, because the field contents and the automatic-detection flag come
 * from it.
 */
#include "console/older_devices/keld_con_details_dlg.h"

#include "clientlib/qt/profile_text.h"
#include "console/core/console_prompt.h"
#include "console/core/console_routines.h"
#include "console/core/password_wipe.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>

#include <netinet/in.h>

KeldConDetailsDlg::KeldConDetailsDlg(QWidget* parent) : QDialog(parent) {
    LoadConsoleImages();
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(ui.checkBoxEnableAutologonMode, &QCheckBox::clicked, this,
            &KeldConDetailsDlg::OnEnableAutologonModeClicked);
    connect(ui.radioButtonDesktop, &QRadioButton::clicked, this, &KeldConDetailsDlg::OnRadioButtonDesktopClicked);
    connect(ui.radioButtonStartProgram, &QRadioButton::clicked, this, &KeldConDetailsDlg::OnRadioButtonStartProgram);
    connect(ui.pushButtonBrowse, &QPushButton::clicked, this, &KeldConDetailsDlg::OnStartProgramBrowse);
    // OK goes to OnAccept and not straight to accept, so a failed check can keep the dialog open.
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &KeldConDetailsDlg::OnAccept);
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

KeldConDetailsDlg::~KeldConDetailsDlg() {
    // The line edit and the copy both hold the password, and both are wiped however the dialog
    // closed. The opener has to copy Profile() before this runs.
    WipeLineEdit(ui.lineEditPassword);
    WipeOwnedText(profile_.password);
}

void KeldConDetailsDlg::SetProfile(const KeldProfile& connection) {
    profile_ = connection;
    // The flag decides whether the address edit or the "detected" label is visible; OnAccept uses
    // the same flag to skip the address check.
    auto_detect_ = profile_.auto_detect;
    ui.lineEditServerIP->setVisible(!auto_detect_);
    ui.labelTsAddr1->setVisible(!auto_detect_);
    ui.labelTsAddr2->setVisible(auto_detect_);
    ui.labelDetectedAutomatically->setVisible(auto_detect_);

    ui.lineEditConnectionName->setText(profile_.Name);
    ui.lineEditFolder->setText(profile_.Folder);
    ui.lineEditProgram->setText(profile_.Program);
    ui.lineEditDomain->setText(profile_.Domain);
    ui.lineEditPassword->setText(profile_.password);
    ui.lineEditUserName->setText(profile_.UserName);

    ui.comboBoxResolution->clear();
    ui.comboBoxResolution->addItems(video_mode_texts(profile_));
    const int mode = profile_.GetVideoModeIndex();
    ui.comboBoxVerticalRefreshRate->clear();
    // Refresh rates belong to a mode, so when the profile's mode is not in the list (a negative
    // index) the rate box stays empty.
    if (mode >= 0) {
        ui.comboBoxResolution->setCurrentIndex(mode);
        ui.comboBoxVerticalRefreshRate->addItems(profile_.RateTexts(mode));
        ui.comboBoxVerticalRefreshRate->setCurrentIndex(profile_.GetVideoModeRateIndex(mode));
    }

    const bool autologon = profile_.autologon != 0;
    ui.checkBoxEnableAutologonMode->setChecked(autologon);
    // setChecked does not emit clicked, so the slot is called by hand to bring the log-on fields
    // in line with the box.
    OnEnableAutologonModeClicked();
    if (!auto_detect_) ui.lineEditServerIP->setText(format_ipv4(profile_.server_address));
    const bool starts_program = profile_.desktop == 0;
    ui.radioButtonStartProgram->setChecked(starts_program);
    ui.radioButtonDesktop->setChecked(!starts_program);
    // The radio button slots also hang on clicked, hence the direct call here.
    EnableProgramFields(starts_program);
}

void KeldConDetailsDlg::EnableProgramFields(bool enable) {
    ui.lineEditProgram->setEnabled(enable);
    ui.lineEditFolder->setEnabled(enable);
    ui.pushButtonBrowse->setEnabled(enable);
}

void KeldConDetailsDlg::OnEnableAutologonModeClicked() {
    const bool enable = ui.checkBoxEnableAutologonMode->isChecked();
    ui.lineEditUserName->setEnabled(enable);
    ui.lineEditDomain->setEnabled(enable);
    ui.lineEditPassword->setEnabled(enable);
}

void KeldConDetailsDlg::OnRadioButtonDesktopClicked() { EnableProgramFields(false); }

void KeldConDetailsDlg::OnRadioButtonStartProgram() { EnableProgramFields(true); }

void KeldConDetailsDlg::OnStartProgramBrowse() {
    const QString typed = ui.lineEditFolder->text().trimmed();
    // A folder that is empty or does not exist here falls back to the home folder.
    const QString start = !typed.isEmpty() && QFileInfo(typed).isDir() ? typed : QDir::homePath();
    const QString chosen = ConsoleBox::GetOpenFileName(this, tr("Select program"), start, QString());
    if (chosen.isEmpty()) return;
    const QFileInfo file(chosen);
    // The chosen path is split over two fields: /usr/bin/xterm gives the program xterm and the
    // folder /usr/bin.
    ui.lineEditProgram->setText(file.fileName());
    ui.lineEditFolder->setText(file.absolutePath());
}

// All checks come before the first write to profile_, so a rejected input leaves the copy as it
// was. The length limit holds even with automatic log-on off, because the password goes into the
// profile either way.
void KeldConDetailsDlg::OnAccept() {
    const bool autologon = ui.checkBoxEnableAutologonMode->isChecked();
    if (autologon) {
        if (!IsValidUserName(ui.lineEditUserName->text().trimmed())) {
            ui.lineEditUserName->setFocus();
            return;
        }
        if (ui.lineEditPassword->text().isEmpty()) {
            ui.lineEditPassword->setFocus();
            ConsoleBox::Warning(this, tr("Please, enter user password."));
            return;
        }
    }
    // The stored log-on keeps at most this many characters; a longer one
    // would be dropped from the file without a word.
    if (ui.lineEditPassword->text().size() >= static_cast<int>(kStoredPasswordBlockSize)) {
        ui.lineEditPassword->setFocus();
        ConsoleBox::Warning(this, tr("The password may have at most %1 characters.").arg(kStoredPasswordBlockSize - 1));
        return;
    }
    if (!auto_detect_) {
        QString text = ui.lineEditServerIP->text();
        // Spaces are dropped before parsing, so "10. 0. 0. 5" is read as 10.0.0.5.
        text.remove(' ');
        const auto address = parse_ipv4(text);
        if (!address || *address == INADDR_NONE) {
            ui.lineEditServerIP->setFocus();
            ConsoleBox::Warning(this, tr("Invalid terminal server IP address."));
            return;
        }
        profile_.server_address = *address;
    }
    const int mode = ui.comboBoxResolution->currentIndex();
    // An index of -1 means nothing is selected; the profile then keeps its former mode, and
    // likewise its rate below.
    if (mode >= 0) {
        profile_.SetVideoModeIndex(mode);
        const int rate = ui.comboBoxVerticalRefreshRate->currentIndex();
        if (rate >= 0) profile_.SetVideoModeRate(mode, rate);
    }
    profile_.desktop = ui.radioButtonDesktop->isChecked() ? 1 : 0;
    profile_.autologon = autologon ? 1 : 0;
    profile_.Name = ui.lineEditConnectionName->text().trimmed();
    profile_.Folder = ui.lineEditFolder->text().trimmed();
    profile_.Program = ui.lineEditProgram->text().trimmed();
    profile_.Domain = ui.lineEditDomain->text().trimmed();
    profile_.UserName = ui.lineEditUserName->text().trimmed();
    // Wiped before the assignment, which gives up the old text and with it the way to reach its
    // characters.
    WipeOwnedText(profile_.password);
    profile_.password = ui.lineEditPassword->text();
    accept();
}
