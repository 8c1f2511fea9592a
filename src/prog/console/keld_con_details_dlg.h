// The settings of one connection of an older P-series device or stored
// profile: name, log-on, server, desktop or program, video mode. The
// dialog edits its own copy; the opener reads it back after OK.
#pragma once

#include "clientlib/qt/connection_profile.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The form "KeldConDetailsDlg", a plain record of its widgets.
class Ui_KeldConDetailsDlg {
public:
    QLabel* labelConnectionName = nullptr;
    QLineEdit* lineEditConnectionName = nullptr;
    QGroupBox* groupBoxConnectionSettings = nullptr;
    QLabel* labelUserName = nullptr;
    QLineEdit* lineEditUserName = nullptr;
    QLabel* labelDomain = nullptr;
    QLineEdit* lineEditDomain = nullptr;
    QLabel* labelPassword = nullptr;
    QLineEdit* lineEditPassword = nullptr;
    QCheckBox* checkBoxEnableAutologonMode = nullptr;
    QLabel* labelTsAddr1 = nullptr;
    QLineEdit* lineEditServerIP = nullptr;
    QLabel* labelTsAddr2 = nullptr;
    QLabel* labelDetectedAutomatically = nullptr;
    QGroupBox* groupBoxStartProgramSettings = nullptr;
    QRadioButton* radioButtonDesktop = nullptr;
    QRadioButton* radioButtonStartProgram = nullptr;
    QLabel* labelProgram = nullptr;
    QLineEdit* lineEditProgram = nullptr;
    QLabel* labelFolder = nullptr;
    QLineEdit* lineEditFolder = nullptr;
    QPushButton* pushButtonBrowse = nullptr;
    QGroupBox* groupBoxVideoModeSettings = nullptr;
    QLabel* labelResolution = nullptr;
    QComboBox* comboBoxResolution = nullptr;
    QLabel* labelVerticalRefreshRate = nullptr;
    QComboBox* comboBoxVerticalRefreshRate = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

namespace Ui {
class KeldConDetailsDlg : public Ui_KeldConDetailsDlg {};
}  // namespace Ui

class KeldConDetailsDlg : public QDialog {
    Q_OBJECT

public:
    explicit KeldConDetailsDlg(QWidget* parent);
    ~KeldConDetailsDlg() override;
    KeldConDetailsDlg(const KeldConDetailsDlg&) = delete;
    KeldConDetailsDlg& operator=(const KeldConDetailsDlg&) = delete;

    void SetProfile(const KeldProfile& connection);
    // The edited connection, complete after an accepted run.
    const KeldProfile& Profile() const { return profile_; }

    Ui::KeldConDetailsDlg ui;

public slots:
    void OnEnableAutologonModeClicked();
    void OnRadioButtonDesktopClicked();
    void OnRadioButtonStartProgram();
    void OnStartProgramBrowse();
    void OnAccept();

private:
    void EnableProgramFields(bool enable);

    KeldProfile profile_;
    bool auto_detect_ = false;
};
