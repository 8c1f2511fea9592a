// The three small dialogs of the performance-profile tab: assigning a
// profile per device class for one network kind, creating a profile from a
// template, deleting a profile. Each reads the page's cached lists and sends
// every change to the server at once.
#pragma once

#include <QDialog>

#include <cstdint>

class IHvSystemApi;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SystemSettingsView;

inline constexpr int kMaxProfileNameLength = 255;

class PerformanceProfilesAdvancedAssignment : public QDialog {
    Q_OBJECT

public:
    PerformanceProfilesAdvancedAssignment(QWidget* parent, int network_kind, SystemSettingsView* page);

    // Selects in each combo box the profile the page's table assigns to its
    // device class (the last entry winning), or nothing.
    void SelectAssignedProfiles();

public slots:
    void AssignForDefault(int);
    void AssignForP420(int);
    void AssignForP610(int);
    void AssignForZ610(int);
    void AssignForMellick(int);
    void RestoreDefaults();

private:
    void Assign(QComboBox* combo, int32_t device_class);

    QLabel* labelDefault;
    QLabel* labelP420;
    QLabel* labelP610;
    QLabel* labelZ610;
    QLabel* labelMellick;
    QComboBox* comboDefault;
    QComboBox* comboP420;
    QComboBox* comboP610;
    QComboBox* comboZ610;
    QComboBox* comboMellick;
    QDialogButtonBox* buttonBox;
    int networkKind;
    SystemSettingsView* page;
    IHvSystemApi* systemApi;
};

class CreatePerformanceProfileDialog : public QDialog {
    Q_OBJECT

public:
    CreatePerformanceProfileDialog(QWidget* parent, SystemSettingsView* page);

    // The id of the profile made, 0 when none.
    int32_t createdProfileId = 0;

public slots:
    void CreateProfile();

private:
    QLabel* templateLabel;
    QLabel* nameLabel;
    QComboBox* templateCombo;
    QDialogButtonBox* buttonBox;
    QLineEdit* nameEdit;
    IHvSystemApi* systemApi = nullptr;
};

class DeletePerformanceProfileDialog : public QDialog {
    Q_OBJECT

public:
    DeletePerformanceProfileDialog(QWidget* parent, SystemSettingsView* page);

    // The id of the profile removed, 0 when none.
    int32_t deletedProfileId = 0;

public slots:
    void DeleteProfile();

private:
    QLabel* label;
    QComboBox* profileCombo;
    QDialogButtonBox* buttonBox;
    IHvSystemApi* systemApi;
};

// The name as terminated 32-bit wide characters in a zero-filled buffer of
// 1024 bytes: at most 255 characters, so the terminator always fits.
struct WideProfileName {
    wchar_t characters[256] = {};
};
static_assert(sizeof(WideProfileName) == 1024, "the server takes 1024 bytes of 32-bit characters");
WideProfileName ToWideProfileName(const QString& name);
