// The "System Settings" page: the server-wide settings of the local host
// (security policy and streaming settings, host automatic log-on, remote
// console), read from the daemon whenever the page is shown or refreshed
// and written back on Apply, only what changed.
#pragma once

#include "console/system_settings/performance_profile_blocks.h"
#include "console/system_settings/performance_profile_tab_form.h"
#include "console/system_settings/system_settings_form.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class IHvStationApi;
class IHvSystemApi;
class QComboBox;
class QTableWidgetItem;

// What the page needs of the main window: its daemon clients, whether each
// was connected at start, and whether the console manages P-series devices.
struct SystemSettingsServices {
    IHvSystemApi* systemApi = nullptr;
    IHvStationApi* stationApi = nullptr;
    bool systemConnected = false;
    bool stationConnected = false;
    bool pSeries = false;
};

// The uptime as "%1 days, %2 hours, %3 minutes, %4 seconds" (plural forms
// by number).
QString SystemUpTimeText(uint32_t seconds);

class SystemSettingsView : public QWidget {
    Q_OBJECT

public:
    // The local page; the clients stay the caller's.
    SystemSettingsView(QWidget* parent, const SystemSettingsServices& services);
    ~SystemSettingsView() override;
    SystemSettingsView(const SystemSettingsView&) = delete;
    SystemSettingsView& operator=(const SystemSettingsView&) = delete;

    // Runs Apply (with its question) while the Apply button is enabled.
    void ApplyIfChanged();
    const QString& Title() const { return title; }
    Ui::SystemSettingsForm& Form() { return ui; }
    Ui::PerformanceProfileTab& ProfilesForm() { return profilesUi; }

    // The performance-profile cache the dialogs read.
    std::vector<NamedValue> Profiles() const { return ReadProfileList(profileList); }
    const std::vector<AssignmentEntry>& AssignmentTable() const { return assignmentTable; }
    IHvSystemApi* SystemApi() const { return systemApi; }
    void LoadPerformanceProfileAssignments();

public slots:
    void SpinBoxChanged(int);
    void UserPasswordEdited(QString);
    void RemoteConsolePasswordEdited(QString);
    void EditLineChanged(QString);
    void CheckBoxChanged(int);
    void AdaptiveCompressionCheckboxChanged(int);
    void StreamingCheckboxChanged(int state);
    void EnableRemoteConsoleCheckBoxChanged(int);
    void ToggleAutologin(int state);
    void UserNameEdited(QString);
    void FocusChanged(QWidget* old, QWidget* now);
    void ApplyClicked();
    void CurrentTabChanged(int index);
    void PerformanceProfileNameSelected(int);
    void EditPerformanceProfileField(int row, int column);
    void SetPerformanceProfileFieldValue(int index);
    void SetPerformanceProfileFieldValue();
    void PerformanceProfileRestoreDefaults();
    void AssignPerformanceProfileLAN(int);
    void AssignPerformanceProfileWiFi(int);
    void AssignPerformanceProfileWAN(int);
    void PerformanceProfileAdvancedLAN();
    void PerformanceProfileAdvancedWiFi();
    void PerformanceProfileAdvancedWAN();
    void PerformanceProfilesAssignmentRestoreDefaults();
    void CreatePerformanceProfile();
    void DeletePerformanceProfile();

protected:
    // 1110 (shown) and 1112 (Refresh) reload every value.
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ClearCachedValues();
    void ConnectSignals();
    void LoadSettings();
    void LoadSystemInformation();
    void LoadHostAutoLogon();
    void LoadGlobalProperties();
    void LoadStreaming();
    void LoadRemoteConsole();
    void SetStreamingDependants(bool on);
    void ChangeCheck();
    bool Changed() const;
    bool CheckAutoLogonEntries();
    void ApplyHostAutoLogon(QStringList& failed);
    void ApplyGlobalProperties(QStringList& failed);
    void ApplyRemoteConsole(QStringList& failed);
    bool SetGlobal(uint32_t group, int32_t property, uint32_t value);
    // The performance-profile tab (performance_profile_tab.cpp).
    void SetUpPerformanceProfileTab();
    void FillProfileNameCombo();
    void FillAssignmentCombos();
    void GetPerformanceProfileBlob(uint32_t data_kind, uint16_t magic, ListCopy& copy);
    void AssignFromCombo(NetworkKind kind, const QComboBox* combo);
    void RunAdvancedAssignment(NetworkKind kind);
    int32_t SelectedProfileId() const;
    void CloseFieldEditor();

    // The server's performance profiles: counts and records of each list.
    std::vector<AssignmentEntry> assignmentTable;
    IHvSystemApi* systemApi;
    Ui::SystemSettingsForm ui;
    IHvStationApi* stationApi;
    bool pSeries_;
    bool savedAutoLogon = false;
    bool credentialsChanged = false;
    bool passwordTouched = false;
    bool remotePasswordEdited = false;
    int32_t savedDelayUntilShutdown = 0;
    int32_t savedCleanupTimeout = 0;
    int32_t savedJpgQuality = kMinJpgQuality;
    int32_t savedSendMessagePolicy = -1;
    int32_t savedConsoleInTray = 0;
    int32_t savedUsbStorageAccess = 0;
    int32_t savedRemoteConsole = 0;
    int32_t savedWallpapers = 0;
    int32_t savedLastUserName = 0;
    int32_t savedAskPermission = 0;
    int32_t savedUsbPortSupport = 0;
    int32_t savedStreaming = 0;
    int32_t savedAccelerateFlash = 0;
    int32_t savedAdaptiveCompression = 0;
    QString savedUserName;
    QString title;
    Ui::PerformanceProfileTab profilesUi;
    ListCopy profileList;
    ListCopy fieldDescriptions;
    ListCopy valueLists;
    // The row whose field editor is open (-1: none) and the value cell taken
    // out of it meanwhile.
    int editRow = -1;
    std::unique_ptr<QTableWidgetItem> editItem;
};
