// The "System Settings" page: the server-wide settings of the local host
// (security policy and streaming settings, host automatic log-on, remote
// console), read from the daemon whenever the page is shown or refreshed
// and written back on Apply, only what changed.
#pragma once

#include "console/system_settings_form.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class IHvStationApi;
class IHvSystemApi;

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
    SystemSettingsForm& Form() { return ui; }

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

    IHvSystemApi* systemApi;
    SystemSettingsForm ui;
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
};
