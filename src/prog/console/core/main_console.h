// What the console's pages and dialogs need of the main window: its
// settings, the device families it shows and their nodes, the switch of the
// result page, the device search's progress row, the system settings page
// and the newest firmware versions. Pages reach the window through this
// alone; only the main window's own files include its class.
#pragma once

#include "console/core/device_version.h"

class DeviceListView;
class HvConsoleSettings;
class QPoint;
class QTreeWidgetItem;
class QWidget;

// Node types; each is also the tag of its node's page in the result pane.
enum HvConsoleNodeType : int {
    kNodeProduct = 1,
    kNodeSessions = 4,
    kNodeUsb = 5,
    kNodeProfiles = 6,
    kNodeDevices = 7,
    kNodePSeries = 8,
    kNodeQSeries = 9,
    kNodeSystemSettings = 10,
    kNodeZSeries = 13,
    kNodePSeriesGroup = 0x100000,
    kNodeZSeriesGroup = 0x200000,
    kNodeQSeriesTerminal = 0x20000000,
    kNodeQSeriesStation = 0x20010000,
    kNodeSessionFirst = 0x30000000,
    kNodeSessionLast = 0x3FFFFFFF,
};

enum class ConsoleFamily { kPSeries, kZSeries, kQSeries };

class IMainConsole {
public:
    virtual ~IMainConsole() = default;

    // The window that owns the console's boxes and dialogs.
    virtual QWidget* Window() = 0;
    virtual HvConsoleSettings& Settings() = 0;

    // Whether the window shows the family, and its node in the navigation
    // tree (null when there is none).
    virtual bool ShowsFamily(ConsoleFamily family) const = 0;
    virtual QTreeWidgetItem* FamilyNode(ConsoleFamily family) const = 0;
    // The "Devices" node above the P-, Z- and Q-series nodes.
    virtual QTreeWidgetItem* DevicesNode() const = 0;
    // Makes `node` the current one, which shows its page.
    virtual void MakeCurrent(QTreeWidgetItem* node) = 0;
    // The navigation tree's menu of `node`, opened over `page` at `at`.
    virtual void ShowTreeContextMenu(QWidget* page, QTreeWidgetItem* node, const QPoint& at) = 0;
    // Changes on the system settings page are offered for applying when
    // `leaving` is that page.
    virtual void OfferSystemSettingsApply(const QWidget* leaving) = 0;

    // One range scan at a time: true when `list` now owns the progress row.
    virtual bool ClaimSearch(DeviceListView* list) = 0;
    virtual void ShowSearchProgress(bool show) = 0;
    virtual void SetSearchProgressMaximum(int maximum) = 0;
    virtual void SetSearchProgressValue(int value) = 0;
    // The other family's device list of `list`, or null.
    virtual DeviceListView* OtherDeviceList(const DeviceListView* list) const = 0;

    virtual const DeviceVersion& NewestP610FirmwareVersion() const = 0;
    virtual const DeviceVersion& NewestZ610FirmwareVersion() const = 0;
};

// The console's one main window, or null while there is none.
IMainConsole* MainConsole();
// The main window names itself while it lives.
void SetMainConsole(IMainConsole* console);
