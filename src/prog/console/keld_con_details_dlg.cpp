/*
 * Builds and runs a fixed-size form that edits one connection profile. SetProfile copies a profile
 * into the dialog and fills the widgets from it, so it has to come before the dialog is shown to
 * the user. The click handlers then only enable fields or fill in a chosen program. OnAccept
 * checks the input, writes the widgets back into the copy and closes the dialog, after which the
 * opener can read the result through Profile. Cancelling leaves the edited values out of the copy.
 */
#include "console/keld_con_details_dlg.h"

#include "clientlib/qt/profile_text.h"
#include "console/console_prompt.h"
#include "console/console_routines.h"
#include "console/form_widgets.h"
#include "console/password_wipe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <netinet/in.h>

namespace {

constexpr int kNameLength = 31;
constexpr int kUserNameLength = 20;
constexpr int kDomainLength = 30;
constexpr int kPasswordLength = 127;
// Shared by the program and the folder field.
constexpr int kProgramLength = 63;

}  // namespace

// Creates the widgets, lays them out and sets their texts last, since retranslateUi dereferences
// the widget pointers. Those pointers are null until this has run.
void Ui_KeldConDetailsDlg::setupUi(QDialog* dialog) {
    dialog->setObjectName("KeldConDetailsDlg");
    dialog->setFixedSize(370, 470);
    labelConnectionName = NewNamed<QLabel>(dialog, "labelConnectionName");
    lineEditConnectionName = NewLimitedEdit(dialog, "lineEditConnectionName", kNameLength);
    auto* name_row = new QHBoxLayout();
    name_row->addWidget(labelConnectionName);
    name_row->addWidget(lineEditConnectionName, 1);

    groupBoxConnectionSettings = NewNamed<QGroupBox>(dialog, "groupBoxConnectionSettings");
    // Parent for the widgets that follow; it is moved on to the next group box before each new
    // section.
    QWidget* g = groupBoxConnectionSettings;
    labelUserName = NewNamed<QLabel>(g, "labelUserName");
    lineEditUserName = NewLimitedEdit(g, "lineEditUserName", kUserNameLength);
    labelDomain = NewNamed<QLabel>(g, "labelDomain");
    lineEditDomain = NewLimitedEdit(g, "lineEditDomain", kDomainLength);
    labelPassword = NewNamed<QLabel>(g, "labelPassword");
    lineEditPassword = NewLimitedEdit(g, "lineEditPassword", kPasswordLength);
    lineEditPassword->setEchoMode(QLineEdit::Password);
    checkBoxEnableAutologonMode = NewNamed<QCheckBox>(g, "checkBoxEnableAutologonMode");
    // There are two address rows, one with an edit field and one with a fixed text. SetProfile
    // shows one and hides the other, and a hidden row takes no room in the layout.
    labelTsAddr1 = NewNamed<QLabel>(g, "labelTsAddr1");
    lineEditServerIP = NewLimitedEdit(g, "lineEditServerIP", 15);
    // Each 0 in the mask permits a digit without requiring one, and the part after the semicolon
    // makes a space the blank character. Four groups of three digits and three dots give the 15
    // characters.
    lineEditServerIP->setInputMask("000.000.000.000; ");
    labelTsAddr2 = NewNamed<QLabel>(g, "labelTsAddr2");
    labelDetectedAutomatically = NewNamed<QLabel>(g, "labelDetectedAutomatically");
    QFont bold = labelDetectedAutomatically->font();
    bold.setBold(true);
    labelDetectedAutomatically->setFont(bold);
    auto* connection = new QGridLayout(g);
    connection->addWidget(labelUserName, 0, 0);
    connection->addWidget(lineEditUserName, 0, 1);
    connection->addWidget(labelDomain, 1, 0);
    connection->addWidget(lineEditDomain, 1, 1);
    connection->addWidget(labelPassword, 2, 0);
    connection->addWidget(lineEditPassword, 2, 1);
    connection->addWidget(checkBoxEnableAutologonMode, 3, 0, 1, 2);
    connection->addWidget(labelTsAddr1, 4, 0);
    connection->addWidget(lineEditServerIP, 4, 1);
    connection->addWidget(labelTsAddr2, 5, 0);
    connection->addWidget(labelDetectedAutomatically, 5, 1);

    groupBoxStartProgramSettings = NewNamed<QGroupBox>(dialog, "groupBoxStartProgramSettings");
    g = groupBoxStartProgramSettings;
    // Both radio buttons share one parent, which makes them exclude each other without a button
    // group.
    radioButtonDesktop = NewNamed<QRadioButton>(g, "radioButtonDesktop");
    radioButtonStartProgram = NewNamed<QRadioButton>(g, "radioButtonStartProgram");
    labelProgram = NewNamed<QLabel>(g, "labelProgram");
    lineEditProgram = NewLimitedEdit(g, "lineEditProgram", kProgramLength);
    labelFolder = NewNamed<QLabel>(g, "labelFolder");
    lineEditFolder = NewLimitedEdit(g, "lineEditFolder", kProgramLength);
    pushButtonBrowse = NewNamed<QPushButton>(g, "pushButtonBrowse");
    pushButtonBrowse->setIcon(QIcon(":/images/fileopen.png"));
    auto* program = new QGridLayout(g);
    program->addWidget(radioButtonDesktop, 0, 0, 1, 3);
    program->addWidget(radioButtonStartProgram, 1, 0, 1, 3);
    program->addWidget(labelProgram, 2, 0);
    program->addWidget(lineEditProgram, 2, 1);
    program->addWidget(pushButtonBrowse, 2, 2);
    program->addWidget(labelFolder, 3, 0);
    // Spans columns 1 and 2, so the folder field reaches under the Browse button.
    program->addWidget(lineEditFolder, 3, 1, 1, 2);

    groupBoxVideoModeSettings = NewNamed<QGroupBox>(dialog, "groupBoxVideoModeSettings");
    g = groupBoxVideoModeSettings;
    labelResolution = NewNamed<QLabel>(g, "labelResolution");
    comboBoxResolution = NewNamed<QComboBox>(g, "comboBoxResolution");
    labelVerticalRefreshRate = NewNamed<QLabel>(g, "labelVerticalRefreshRate");
    comboBoxVerticalRefreshRate = NewNamed<QComboBox>(g, "comboBoxVerticalRefreshRate");
    auto* video = new QGridLayout(g);
    video->addWidget(labelResolution, 0, 0);
    video->addWidget(comboBoxResolution, 0, 1);
    video->addWidget(labelVerticalRefreshRate, 1, 0);
    video->addWidget(comboBoxVerticalRefreshRate, 1, 1);

    buttonBox = NewNamed<QDialogButtonBox>(dialog, "buttonBox");
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The fixed size leaves little room: tight margins and spacing.
    for (QLayout* part :
         {static_cast<QLayout*>(connection), static_cast<QLayout*>(program), static_cast<QLayout*>(video)}) {
        part->setContentsMargins(6, 4, 6, 4);
        part->setSpacing(3);
    }
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    layout->addLayout(name_row);
    layout->addWidget(groupBoxConnectionSettings);
    layout->addWidget(groupBoxStartProgramSettings);
    layout->addWidget(groupBoxVideoModeSettings);
    layout->addWidget(buttonBox);
    retranslateUi(dialog);
}

// Sets only texts, so it can run again on a form that is already built. The class is no QObject,
// so the lambda supplies the translation context itself.
void Ui_KeldConDetailsDlg::retranslateUi(QDialog* dialog) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("KeldConDetailsDlg", text); };
    dialog->setWindowTitle(tr("Device Connection Details"));
    labelConnectionName->setText(tr("Connection name:"));
    groupBoxConnectionSettings->setTitle(tr("Connection settings"));
    labelUserName->setText(tr("User*:"));
    labelDomain->setText(tr("Domain:"));
    labelPassword->setText(tr("Password*:"));
    checkBoxEnableAutologonMode->setText(tr("Enable Autologon Mode"));
    labelTsAddr1->setText(tr("Terminal server IP address:"));
    labelTsAddr2->setText(tr("Terminal server IP address:"));
    labelDetectedAutomatically->setText(tr("detected automatically"));
    groupBoxStartProgramSettings->setTitle(tr("Start Program settings"));
    radioButtonDesktop->setText(tr("Desktop"));
    radioButtonStartProgram->setText(tr("Start this program"));
    labelProgram->setText(tr("Program:"));
    labelFolder->setText(tr("Folder:"));
    pushButtonBrowse->setText(tr("Browse..."));
    groupBoxVideoModeSettings->setTitle(tr("Video Mode settings"));
    labelResolution->setText(tr("Screen resolution:"));
    labelVerticalRefreshRate->setText(tr("Vertical refresh rate:"));
}

// The images are loaded first because setupUi takes the Browse icon from a resource path.
KeldConDetailsDlg::KeldConDetailsDlg(QWidget* parent) : QDialog(parent) {
    LoadConsoleImages();
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The clicked signal comes from user action and not from setChecked, so SetProfile has to
    // bring the dependent fields into line itself.
    connect(ui.checkBoxEnableAutologonMode, &QCheckBox::clicked, this,
            &KeldConDetailsDlg::OnEnableAutologonModeClicked);
    connect(ui.radioButtonDesktop, &QRadioButton::clicked, this, &KeldConDetailsDlg::OnRadioButtonDesktopClicked);
    connect(ui.radioButtonStartProgram, &QRadioButton::clicked, this, &KeldConDetailsDlg::OnRadioButtonStartProgram);
    connect(ui.pushButtonBrowse, &QPushButton::clicked, this, &KeldConDetailsDlg::OnStartProgramBrowse);
    // OK leads to OnAccept rather than straight to accept, so that a failed check can keep the
    // dialog open.
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &KeldConDetailsDlg::OnAccept);
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The wiping happens in the destructor body, while the child widgets and the profile copy still
// exist; the base class deletes the widgets afterwards.
KeldConDetailsDlg::~KeldConDetailsDlg() {
    WipeLineEdit(ui.lineEditPassword);
    WipeOwnedText(profile_.password);
}

// Works on a copy, so the caller's profile stays as it was whatever the user does. The auto-detect
// choice is kept for OnAccept, as the form has no control to change it.
void KeldConDetailsDlg::SetProfile(const KeldProfile& connection) {
    profile_ = connection;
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

    // Emptied first, so that a second call does not append to the old entries.
    ui.comboBoxResolution->clear();
    ui.comboBoxResolution->addItems(video_mode_texts(profile_));
    const int mode = profile_.GetVideoModeIndex();
    ui.comboBoxVerticalRefreshRate->clear();
    // A negative index means the profile's mode was not found in the list; the refresh rates then
    // stay empty. The entries are added before an index is selected, because an index into an
    // empty list selects nothing.
    if (mode >= 0) {
        ui.comboBoxResolution->setCurrentIndex(mode);
        ui.comboBoxVerticalRefreshRate->addItems(profile_.RateTexts(mode));
        ui.comboBoxVerticalRefreshRate->setCurrentIndex(profile_.GetVideoModeRateIndex(mode));
    }

    const bool autologon = profile_.autologon != 0;
    ui.checkBoxEnableAutologonMode->setChecked(autologon);
    // Called by hand, since setChecked does not emit clicked.
    OnEnableAutologonModeClicked();
    if (!auto_detect_) ui.lineEditServerIP->setText(format_ipv4(profile_.server_address));
    // A desktop value of 0 selects the program button and enables its fields; any other value
    // selects the desktop and disables them.
    const bool starts_program = profile_.desktop == 0;
    ui.radioButtonStartProgram->setChecked(starts_program);
    ui.radioButtonDesktop->setChecked(!starts_program);
    EnableProgramFields(starts_program);
}

// Disabling keeps the text, and OnAccept stores it in either mode, so a program entered earlier
// survives a switch to the desktop.
void KeldConDetailsDlg::EnableProgramFields(bool enable) {
    ui.lineEditProgram->setEnabled(enable);
    ui.lineEditFolder->setEnabled(enable);
    ui.pushButtonBrowse->setEnabled(enable);
}

// The log-on fields follow the check box. Their text stays in place when they are disabled and is
// still stored on OK.
void KeldConDetailsDlg::OnEnableAutologonModeClicked() {
    const bool enable = ui.checkBoxEnableAutologonMode->isChecked();
    ui.lineEditUserName->setEnabled(enable);
    ui.lineEditDomain->setEnabled(enable);
    ui.lineEditPassword->setEnabled(enable);
}

void KeldConDetailsDlg::OnRadioButtonDesktopClicked() { EnableProgramFields(false); }

void KeldConDetailsDlg::OnRadioButtonStartProgram() { EnableProgramFields(true); }

// Starts in the typed folder if it is an existing directory, otherwise in the home directory.
// Choosing /opt/tools/run sets the program to "run" and the folder to "/opt/tools".
void KeldConDetailsDlg::OnStartProgramBrowse() {
    const QString typed = ui.lineEditFolder->text().trimmed();
    const QString start = !typed.isEmpty() && QFileInfo(typed).isDir() ? typed : QDir::homePath();
    const QString chosen = ConsoleBox::GetOpenFileName(this, tr("Select program"), start, QString());
    // An empty result means nothing was chosen, and both fields keep their text.
    if (chosen.isEmpty()) return;
    const QFileInfo file(chosen);
    ui.lineEditProgram->setText(file.fileName());
    ui.lineEditFolder->setText(file.absolutePath());
}

// Runs all checks before the first write to the profile. A failed check puts the focus on the
// field concerned and returns without closing the dialog.
void KeldConDetailsDlg::OnAccept() {
    const bool autologon = ui.checkBoxEnableAutologonMode->isChecked();
    if (autologon) {
        // Trimmed as it is when stored below, so the checked name and the saved name are the same.
        if (!IsValidUserName(ui.lineEditUserName->text().trimmed())) {
            ui.lineEditUserName->setFocus();
            return;
        }
        // The password is not trimmed, here or when stored, since spaces may belong to it.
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
        // Takes out any blanks of the input mask before parsing.
        text.remove(' ');
        const auto address = parse_ipv4(text);
        if (!address || *address == INADDR_NONE) {
            ui.lineEditServerIP->setFocus();
            ConsoleBox::Warning(this, tr("Invalid terminal server IP address."));
            return;
        }
        // The last check has passed, so from here on nothing returns early. With automatic
        // detection the profile keeps the address it came with.
        profile_.server_address = *address;
    }
    const int mode = ui.comboBoxResolution->currentIndex();
    // The current index is -1 when nothing is selected; the profile then keeps its video mode, and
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
    // Wiped before the assignment, as the old text can no longer be reached through the profile
    // afterwards.
    WipeOwnedText(profile_.password);
    profile_.password = ui.lineEditPassword->text();
    // Comes last, because it ends the run with the accepted result and the opener may then read
    // the profile.
    accept();
}
