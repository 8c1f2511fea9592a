// The form of the Z610 settings dialog: the P610 form's shared pages (no
// broker choice, page or refresh rate) and a "Login" page with one column
// of automatic log-in fields per station; seven tabs.
#pragma once

#include "ui_z610_settings_form.h"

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

// The columns of stations 1 to 3, by index 0 to 2.
inline std::array<Z610StationWidgets, kZ610FormStations> Z610StationsOf(const Ui_Z610Settings& form) {
    return {{
        {form.checkBoxEnableAutoLogin_1, form.lineEditDomain_1, form.lineEditUser_1, form.lineEditPassword_1,
         form.checkBoxKioskMode_1, form.lineEditProgram_1, form.pushButtonBrowse_1, form.lineEditFolder_1},
        {form.checkBoxEnableAutoLogin_2, form.lineEditDomain_2, form.lineEditUser_2, form.lineEditPassword_2,
         form.checkBoxKioskMode_2, form.lineEditProgram_2, form.pushButtonBrowse_2, form.lineEditFolder_2},
        {form.checkBoxEnableAutoLogin_3, form.lineEditDomain_3, form.lineEditUser_3, form.lineEditPassword_3,
         form.checkBoxKioskMode_3, form.lineEditProgram_3, form.pushButtonBrowse_3, form.lineEditFolder_3},
    }};
}
