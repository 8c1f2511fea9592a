// The console's one main window: the navigation tree on the left, the
// result pane with the page of the current node on the right, the tool bar
// of session commands. It owns the settings, the remembered devices, the
// two daemon clients, the Locator and every page.
#pragma once

#include "clientlib/qt/locator.h"
#include "console/core/console_settings.h"
#include "console/core/device_version.h"
#include "console/core/main_console.h"
#include "console/devices/ever_located_devices.h"
#include "console/shell/hv_console_form.h"
#include "station_client.h"
#include "system_client.h"

#include <QMainWindow>
#include <QPoint>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class DeviceListView;
class InfoViewVersion;
class ListViewProfiles;
class ListViewSeries;
class PSeriesDeviceListView;
class QSeriesListView;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class ResultView;
class SessionsMgr;
class SystemSettingsView;
class UsbView;
class ZSeriesDeviceListView;

// Bits of the family mask in the daemon's system information.
enum HvFamilyMask : std::uint32_t {
    kFamilyPSeries = 0x1,
    kFamilyWSeries = 0x2,
    kFamilyQSeries = 0x4,
    kFamilyZSeries = 0x8,
};

// The default period of the automatic refresh of the P-series list.
inline constexpr int kAutoRefreshIntervalMs = 10000;

// A range as `Locator::SetSearchSettings` takes it: both in network byte
// order, both 0 for an empty or invalid address.
struct AddressRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};
// `first` is the address as entered; `last` has the 32 - `prefix` host bits
// set.
AddressRange RangeFromAddressAndPrefix(const QString& text, int prefix);

// The 80 bytes of a device list's column setting: twenty little-endian
// 32-bit slots, the first 20 of `column_slots` and zeros after them.
QByteArray ColumnSetting(const QList<int>& column_slots);

// The administrator password through the console's dialogs: the entry, or
// none when cancelled; and the dialog that sets it in the console settings.
std::optional<QString> AskAdminPasswordWithDialog(QWidget* parent, const QString& title, const QString& text);
void SetAdminPasswordWithDialog(QWidget* parent);

class HvConsole : public QMainWindow, public IMainConsole {
    Q_OBJECT

public:
    // Reads "HvConsole.xml" and sizes the window; makes this the console's
    // main window. The automatic refresh ticks every
    // `auto_refresh_interval_ms`.
    explicit HvConsole(QWidget* parent = nullptr, Qt::WindowFlags flags = {},
                       int auto_refresh_interval_ms = kAutoRefreshIntervalMs);
    // Stops discovery first, then writes "HvConsole.xml" and "Devices.xml".
    ~HvConsole() override;
    HvConsole(const HvConsole&) = delete;
    HvConsole& operator=(const HvConsole&) = delete;

    // False when the administrator password prompt was cancelled.
    bool Init();

    // What the pages and dialogs reach of the window.
    QWidget* Window() override { return this; }
    HvConsoleSettings& Settings() override { return settings; }
    bool ShowsFamily(ConsoleFamily family) const override;
    QTreeWidgetItem* FamilyNode(ConsoleFamily family) const override;
    QTreeWidgetItem* DevicesNode() const override { return devicesItem; }
    void MakeCurrent(QTreeWidgetItem* node) override;
    void OfferSystemSettingsApply(const QWidget* leaving) override;
    bool ClaimSearch(DeviceListView* list) override;
    DeviceListView* OtherDeviceList(const DeviceListView* list) const override;

    // What each entry of a tree menu does, run once the menu has closed.
    using TreeMenuActions = std::vector<std::pair<QAction*, std::function<void()>>>;
    // The tree's menu for `node` at the global point `at`; also opened by the
    // device pages for the family node they stand for.
    void ShowTreeContextMenu(QWidget* parent, QTreeWidgetItem* node, const QPoint& at) override;
    // Device-group nodes under the family nodes, rebuilt from the settings
    // after every group change.
    void BuildPSeriesGroupNodes();
    void BuildZSeriesGroupNodes();
    QTreeWidgetItem* FindPSeriesGroupNode(const QString& name) const;
    QTreeWidgetItem* FindZSeriesGroupNode(const QString& name) const;
    // The group's members the Locator knows now, in the Locator's order; no
    // references are added. A Z610 counts once however many ports answered.
    void GetPSeriesGroupDevices(const QString& name, QList<KeldDev*>& list);
    void GetZSeriesGroupDevices(const QString& name, QList<KeldDev*>& list);
    void ModifyPSeriesGroup(QTreeWidgetItem* node);
    void ModifyZSeriesGroup(QTreeWidgetItem* node);
    // The PCI-card terminal nodes under the Q-Series node, with their
    // station nodes when `show_stations`.
    void BuildQSeriesStationNodes(bool show_stations);
    void ClearQSeriesNodes();
    // Session commands to every station of every card, or of one card.
    void StartStopAllSessions(bool start);
    void StartStopTerminalSessions(std::uint32_t terminal, std::uint32_t count, bool start);
    // The family's devices (kNodePSeries or kNodeZSeries) in a CSV file the
    // administrator picks.
    void ExportCsv(int family);
    // Profiles from an XML file the administrator picks; true when at least
    // one was stored.
    bool ImportProfiles();
    void BuildUsbNode();
    // The local system settings page, a child of the product node.
    void BuildSystemSettingsNode();
    void UpdateToolbarActions(QTreeWidgetItem* item);
    // There is no remote-servers node: no node stays current and the
    // refresh does nothing.
    void SelectServersNodeAndRefresh();

    void ShowSearchProgress(bool show) override;
    void SetSearchProgressMaximum(int maximum) override;
    void SetSearchProgressValue(int value) override;
    void OnSearchProgress(const QString& text);
    void OnSearchFinished();
    void OnDeviceLocated(int code, KeldDev* device);
    void OnLocatorNotify(const QString& name, const QString& text);

    // Device configuration actions on the devices of a group or the
    // selected rows of a device list.
    void ResetDevices(QWidget* parent, const QList<KeldDev*>& devices);
    void StoreConfigurationProfile(const QList<KeldDev*>& devices);
    void ApplyConfigurationProfile(QWidget* parent, KeldDev* profile, const QList<KeldDev*>& devices);

    // Runs the administrator password prompt (the dialog unless a test puts
    // in its own): the entered text, or none when it was cancelled. Without
    // one, a set password cannot be checked and the console does not open.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& text)> askAdminPassword =
        AskAdminPasswordWithDialog;
    // Runs the dialog that sets the administrator password.
    std::function<void(QWidget* parent)> setAdminPassword = SetAdminPasswordWithDialog;

    HvConsoleSettings settings;
    EverLocatedDevices devices;
    HvSystemClient systemClient;
    HvStationClient stationClient;
    ApiResult systemStatus = -1;
    ApiResult stationStatus = -1;
    bool qSeries = false;
    bool pSeries = false;
    bool zSeries = false;
    bool wSeries = false;
    QTreeWidget* tree = nullptr;
    QTreeWidgetItem* sessionsItem = nullptr;
    QTreeWidgetItem* devicesItem = nullptr;
    QTreeWidgetItem* pSeriesItem = nullptr;
    QTreeWidgetItem* zSeriesItem = nullptr;
    QTreeWidgetItem* qSeriesItem = nullptr;
    QTreeWidgetItem* productItem = nullptr;
    QTreeWidgetItem* profilesItem = nullptr;
    QTreeWidgetItem* usbItem = nullptr;
    QTreeWidgetItem* systemSettingsItem = nullptr;
    PSeriesDeviceListView* pSeriesList = nullptr;
    ZSeriesDeviceListView* zSeriesList = nullptr;
    // Read on the Locator's sender thread.
    std::atomic<DeviceListView*> searchOwner{nullptr};
    // The newest firmware of each family in the boot folder, all zero while
    // none was found; the device lists colour older versions.
    DeviceVersion newestP610Version;
    DeviceVersion newestZ610Version;
    // The same versions under the names the device settings dialogs use.
    const DeviceVersion& NewestP610FirmwareVersion() const override { return newestP610Version; }
    const DeviceVersion& NewestZ610FirmwareVersion() const override { return newestZ610Version; }
    Ui::HvConsole ui;
    Locator* locator = nullptr;
    ListViewSeries* devicesPage = nullptr;
    InfoViewVersion* versionPage = nullptr;
    ListViewProfiles* profilesPage = nullptr;
    SessionsMgr* sessionsPage = nullptr;
    ResultView* resultView = nullptr;
    UsbView* usbPage = nullptr;
    // Asked to apply its changes when the result pane leaves it.
    SystemSettingsView* systemSettingsPage = nullptr;
    QSeriesListView* qSeriesPage = nullptr;
    bool autoRefresh = false;
    bool showStations = true;
    QMenu* viewMenu = nullptr;
    QAction* autoRefreshAction = nullptr;
    QAction* refreshAction = nullptr;
    QAction* sendMessageAction = nullptr;
    QAction* viewAction = nullptr;
    QAction* disconnectAction = nullptr;
    QAction* stopAction = nullptr;
    QAction* startAction = nullptr;
    QAction* resolutionAction = nullptr;
    QAction* helpAction = nullptr;

public slots:
    void UpdateDeviceServerSessionLists();
    void OnCustomContextMenuRequested(QPoint pos);
    void OnItemDoubleClicked(QTreeWidgetItem* item, int column);
    void OnMenuBarViewAboutToShowTriggered();
    void OnAutoRefreshPSeriesTriggered();
    void AutoRefreshPSeriesTimer();
    void OnRefreshTriggered();
    void OnSendMessageTriggered();
    void OnScreenViewTriggered();
    void OnDisconnectSessionTriggered();
    void OnStopSessionTriggered();
    void OnStartSessionTriggered();
    void OnChangeResolutionTriggered();
    void OnHelpTriggered();
    void StopDeviceSearchProcess();
    void OnAdminPassword();
    void OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void OnCurrentItemChanged(QTreeWidgetItem* current);
    void UpdateSearchProgressBar(QString countdown, QString address);

private:
    bool PassAdminGate();
    void ReadFamilies();
    void CreateTreeAndPane();
    void CreateDeviceLists();
    void BuildNodes();
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, int type, const QString& text, const char* icon, QWidget* page,
                             int tag);
    void BuildDevicesNode();
    void BuildViewMenu();
    void BuildToolBar();
    void StartDiscovery();
    void FillFamilyMenu(QMenu& menu, QTreeWidgetItem* node, TreeMenuActions& actions);
    void FillGroupMenu(QMenu& menu, QTreeWidgetItem* node, bool p_series, TreeMenuActions& actions);
    void FillQSeriesMenu(QMenu& menu, TreeMenuActions& actions);
    // False when the card's menu cannot be shown.
    bool FillTerminalMenu(QMenu& menu, QTreeWidgetItem* node, TreeMenuActions& actions);
    void FillStationMenu(QMenu& menu, QTreeWidgetItem* node, TreeMenuActions& actions);
    void StopStationSession(QTreeWidgetItem* node);
    // After a session command: the daemon needs a moment before the nodes
    // and the sessions page show the new state.
    void RebuildAfterSessionCommand();
    void AddGroup(QTreeWidgetItem* family_node);
    void RemoveGroups(QTreeWidgetItem* family_node, const QString& name);
    void ModifyGroup(QTreeWidgetItem* node, int family);
    void BuildGroupNodes(QTreeWidgetItem* family_node, const QStringList& names, int first_type, const char* icon,
                         QWidget* page, int tag);
    void SendCommand(int code);
    void SetLocatorCallbacks();
    void StopLocator();
    void SaveOnClose();
    void ArmAutoRefreshTimer();

    const int auto_refresh_interval_ms_;
};
