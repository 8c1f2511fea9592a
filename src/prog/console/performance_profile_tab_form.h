// The widgets of the "Performance Profiles" tab of the system settings
// form: the assignment row above the group that customises one profile. A
// plain record of pointers named by their object names; the page fills it.
#pragma once

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

class PerformanceProfileTabForm {
public:
    QGridLayout* gridLayout_16 = nullptr;
    QGroupBox* groupBoxAssignPerformanceProfiles = nullptr;
    QGridLayout* gridLayout_8 = nullptr;
    QLabel* labelLAN = nullptr;
    QComboBox* comboBoxProfileLAN = nullptr;
    QPushButton* pushButtonProfileLAN = nullptr;
    QLabel* labelWiFi = nullptr;
    QComboBox* comboBoxProfileWiFi = nullptr;
    QPushButton* pushButtonProfileWiFi = nullptr;
    QLabel* labelWAN = nullptr;
    QComboBox* comboBoxProfileWAN = nullptr;
    QPushButton* pushButtonProfileWAN = nullptr;
    QGroupBox* groupBoxSetupPerformanceProfiles = nullptr;
    QGridLayout* gridLayoutSetup = nullptr;
    QPushButton* pushButtonCreatePerformanceProfile = nullptr;
    QPushButton* pushButtonDeletePerformanceProfile = nullptr;
    QPushButton* pushButtonAssignPerformanceProfilesRestoreDefaults = nullptr;
    QGroupBox* groupBoxCustomizePerformanceProfiles = nullptr;
    QGridLayout* gridLayout_11 = nullptr;
    QLabel* labelSelectPerformanceProfile = nullptr;
    QComboBox* comboBoxPerformanceProfileName = nullptr;
    QPushButton* pushButtonCustomizePerformanceProfileRestoreDefaults = nullptr;
    QTableWidget* tableWidgetPerformanceProfileFields = nullptr;

    // Builds the widgets on the tab page and sets their texts.
    void setupUi(QWidget* tab);
    void retranslateUi();
    // Puts the tab's widgets into the focus chain between `before` and `after`.
    void setupFocusOrder(QWidget* before, QWidget* after);
};
