// The form of the P610 settings dialog: one fixed-size window with eight
// tabs holding every field of a P610 device's settings. A plain record of
// pointers to its widgets, layouts and spacers, named by their object names;
// the widgets belong to the dialog it is set up on. It holds no logic: the
// dialog fills the lists and values and connects the signals.
#pragma once

#include "console/settings_form_pages.h"

class QListWidget;

inline constexpr int kP610SettingsWidth = kSettingsFormWidth;
inline constexpr int kP610SettingsHeight = kSettingsFormHeight;

class Ui_P610Settings : public SettingsFormPages {
public:
    // "Connections": the third choice.
    QRadioButton* radioButtonConnectionBroker = nullptr;

    // "Login".
    QGroupBox* groupBoxScreenResolution = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QListWidget* listWidgetResolution = nullptr;
    QGroupBox* groupBoxVerticalRefreshRate = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QComboBox* comboBoxVerticalRefreshRate = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QCheckBox* checkBoxEnableAutoLogin = nullptr;
    QLineEdit* lineEditDomain = nullptr;
    QLineEdit* lineEditUser = nullptr;
    QLineEdit* lineEditPassword = nullptr;
    QCheckBox* checkBoxKioskMode = nullptr;
    QLineEdit* lineEditProgram = nullptr;
    QPushButton* pushButtonBrowse = nullptr;
    QLineEdit* lineEditFolder = nullptr;

    // "Broker".
    QWidget* tabBroker = nullptr;
    QGridLayout* gridLayout_14 = nullptr;
    QSpacerItem* verticalSpacerBrokerTop = nullptr;
    QSpacerItem* horizontalSpacerBrokerLeft = nullptr;
    QGridLayout* gridLayout = nullptr;
    QSpacerItem* horizontalSpacerBrokerRight = nullptr;
    QSpacerItem* verticalSpacerBrokerBottom = nullptr;
    QLabel* labelBroker = nullptr;
    QComboBox* comboBoxBroker = nullptr;
    QLabel* labelBrokerServer = nullptr;
    QLineEdit* lineEditBrokerServer = nullptr;
    QLabel* labelBrokerPort = nullptr;
    QLineEdit* lineEditBrokerPort = nullptr;
    QLabel* labelBrokerSecure = nullptr;
    QCheckBox* checkBoxBrokerSecure = nullptr;

    // Creates, names, places and limits the widgets on `dialog`, sets the
    // focus order, sets the texts and shows the first tab.
    void setupUi(QDialog* dialog);
    // Every visible text, in the translation context "P610Settings"; empties
    // the value labels and refills the three fixed combo boxes.
    void retranslateUi(QDialog* dialog);

private:
    void setupBrokerChoice();
    void setupLoginPage();
    void setupBrokerPage();
    void setupFocusOrder(QDialog* dialog);
};
