// The form of the Z610 settings dialog: the P610 form's shared pages (no
// broker choice, page or refresh rate) and a "Login" page with one column
// of automatic log-in fields per station; seven tabs. A plain record of
// pointers named by their object names; the widgets belong to the dialog it
// is set up on. It holds no logic.
#pragma once

#include "console/settings_form_pages.h"

#include <array>

inline constexpr int kZ610FormStations = 3;

// The log-in column of one station.
struct Z610StationWidgets {
    QCheckBox* autoLogin;
    QLineEdit* domain;
    QLineEdit* user;
    QLineEdit* password;
    QCheckBox* kiosk;
    QLineEdit* program;
    QPushButton* browse;
    QLineEdit* folder;
};

class Ui_Z610Settings : public SettingsFormPages {
public:
    // "Login".
    QGroupBox* groupBoxVideoSettings = nullptr;
    QComboBox* comboBoxResolution = nullptr;
    QLabel* labelEnableAutomaticLogin = nullptr;
    QCheckBox* checkBoxEnableAutoLogin_1 = nullptr;
    QCheckBox* checkBoxEnableAutoLogin_2 = nullptr;
    QCheckBox* checkBoxEnableAutoLogin_3 = nullptr;
    QLineEdit* lineEditDomain_1 = nullptr;
    QLineEdit* lineEditDomain_2 = nullptr;
    QLineEdit* lineEditDomain_3 = nullptr;
    QLineEdit* lineEditUser_1 = nullptr;
    QLineEdit* lineEditUser_2 = nullptr;
    QLineEdit* lineEditUser_3 = nullptr;
    QLineEdit* lineEditPassword_1 = nullptr;
    QLineEdit* lineEditPassword_2 = nullptr;
    QLineEdit* lineEditPassword_3 = nullptr;
    QLabel* labelEnableKioskMode = nullptr;
    QCheckBox* checkBoxKioskMode_1 = nullptr;
    QCheckBox* checkBoxKioskMode_2 = nullptr;
    QCheckBox* checkBoxKioskMode_3 = nullptr;
    QLineEdit* lineEditProgram_1 = nullptr;
    QPushButton* pushButtonBrowse_1 = nullptr;
    QLineEdit* lineEditProgram_2 = nullptr;
    QPushButton* pushButtonBrowse_2 = nullptr;
    QLineEdit* lineEditProgram_3 = nullptr;
    QPushButton* pushButtonBrowse_3 = nullptr;
    QLineEdit* lineEditFolder_1 = nullptr;
    QLineEdit* lineEditFolder_2 = nullptr;
    QLineEdit* lineEditFolder_3 = nullptr;

    // Creates, names, places and limits the widgets on `dialog`, sets the
    // focus order, sets the texts and shows the first tab.
    void setupUi(QDialog* dialog);
    // Every visible text, in the translation context "Z610Settings"; empties
    // the value labels and refills the two fixed combo boxes.
    void retranslateUi(QDialog* dialog);

    // The columns of stations 1 to 3, by index 0 to 2.
    std::array<Z610StationWidgets, kZ610FormStations> Stations() const;

private:
    void setupLoginPage();
    void setupStationColumns();
    void setupFocusOrder(QDialog* dialog);
};
