// HvConsole::Init: the password gate, the families the host has, the tree
// with its pages, the menus, the tool bar and discovery.
#include "console/commands/firmware_files.h"
#include "console/core/console_prompt.h"
#include "console/core/list_view_series.h"
#include "console/core/result_view.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/z_series_device_list_view.h"
#include "console/info/info_view_version.h"
#include "console/profiles/list_view_profiles.h"
#include "console/q_series/q_series_list_view.h"
#include "console/sessions/sessions_mgr.h"
#include "console/shell/hv_console.h"
#include "console/system_settings/system_settings_view.h"
#include "console/usb/usb_view.h"

#include "records/station_records.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <array>
#include <cstring>

namespace {

// Builds the main window in Init, in an order where later steps use what earlier ones made. The
// password gate comes before the widgets; the tree and the result pane come before the lists and
// pages that are parented to them. The status of the two core modules decides how the families are
// read, and the family flags then decide which lists, nodes, menus and tool bar entries exist.
// AddNode ties a node to its page through a record in the result view. Discovery starts near the
// end, once the lists and pages are in place.
constexpr int kNodeIconSize = 40;
constexpr int kFirstUpdateDelayMs = 50;
constexpr int kUsbHeaderFlags = 2;

QString Tr(const char* text) { return HvConsole::tr(text); }

// A widget that fills `container`.
void FillContainer(QWidget* container, QWidget* content) {
    // A layout constructed with a widget installs itself there, and addWidget makes `content` a
    // child of `container`, so the container owns both.
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

}  // namespace

// Returns false only when the password gate refuses, before the tree or the Locator exists. Core
// modules that do not answer lead to a warning and a reduced window, not to a failure.
bool HvConsole::Init() {
    if (!PassAdminGate()) return false;
    CreateTreeAndPane();

    // Negative means not running, and zero already counts as running. The value is kept because
    // ReadFamilies and the system settings page test it again.
    systemStatus = systemClient.IsValid();
    if (systemStatus < 0) ConsoleBox::Warning(this, Tr("Limited usage. Korrel system core module is not running."));
    stationStatus = stationClient.IsValid();
    if (stationStatus < 0) ConsoleBox::Warning(this, Tr("Limited usage. Korrel station core module is not running."));

    ReadFamilies();
    CreateDeviceLists();
    BuildNodes();

    // The tree's signals are connected after BuildNodes, so nothing that happens while nodes are
    // added reaches handlers that expect finished pages. qOverload selects the two-item version of
    // the slot.
    connect(tree, &QTreeWidget::currentItemChanged, this,
            qOverload<QTreeWidgetItem*, QTreeWidgetItem*>(&HvConsole::OnCurrentItemChanged));
    connect(tree, &QTreeWidget::customContextMenuRequested, this, &HvConsole::OnCustomContextMenuRequested);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, &HvConsole::OnItemDoubleClicked);

    if (pSeries) BuildViewMenu();

    ui.actionAdminPassword->setVisible(false);
    connect(ui.actionAdminPassword, &QAction::triggered, this, &HvConsole::OnAdminPassword);

    BuildToolBar();
    if (pSeries) StartDiscovery();
    // The timer fires from the event loop, so the first session update runs after Init has
    // returned.
    QTimer::singleShot(kFirstUpdateDelayMs, this, &HvConsole::UpdateDeviceServerSessionLists);
    return true;
}

// An empty stored password opens the console without asking. Otherwise the question repeats until
// the text matches or the user cancels; there is no limit on tries.
bool HvConsole::PassAdminGate() {
    if (settings.Admin.isEmpty()) return true;
    for (;;) {
        // With a password set but no function to ask for it, the console stays closed.
        if (!askAdminPassword) return false;
        const std::optional<QString> entered =
            askAdminPassword(this, Tr("Administrator Password"), Tr("Password is required to open console."));
        // Cancelling gives no value, which differs from confirming an empty text: that is
        // compared, found wrong and asked again.
        if (!entered) return false;
        if (*entered == settings.Admin) return true;
        ConsoleBox::Warning(this, Tr("Wrong password."));
    }
}

void HvConsole::CreateTreeAndPane() {
    tree = new QTreeWidget(ui.TreeWidget);
    tree->setFrameShape(QFrame::Panel);
    tree->setFrameShadow(QFrame::Sunken);
    tree->setHeaderHidden(true);
    tree->setIconSize(QSize(kNodeIconSize, kNodeIconSize));
    // This policy makes the tree emit customContextMenuRequested, which Init connects to the menu
    // handler.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    FillContainer(ui.TreeWidget, tree);
    resultView = new ResultView(ui.ListWidget);
    FillContainer(ui.ListWidget, resultView);
}

// Needs systemStatus from Init. The four flags are replaced together, and only when the system
// module is running and its call succeeds.
void HvConsole::ReadFamilies() {
    SystemInfoRecord info;
    std::memset(&info, 0, sizeof info);
    if (systemStatus >= 0 && systemClient.GetSystemInfo(&info) >= 0) {
        const std::uint32_t mask = info.display_or_family;
        qSeries = (mask & kFamilyQSeries) != 0;
        pSeries = (mask & kFamilyPSeries) != 0;
        zSeries = (mask & kFamilyZSeries) != 0;
        wSeries = (mask & kFamilyWSeries) != 0;
    }
    // Without a family bit the console falls back to P-Series and Z-Series. A mask with just the
    // Q-Series bit does not trigger this and leaves the other three off.
    if (!qSeries && !pSeries && !zSeries && !wSeries) pSeries = zSeries = true;
}

// Runs after ReadFamilies, whose flags choose the lists, and after CreateTreeAndPane, which makes
// their parent. The Locator is created whatever the families are; a list whose flag is off is not
// created here.
void HvConsole::CreateDeviceLists() {
    locator = new Locator;
    if (pSeries) {
        pSeriesList = new PSeriesDeviceListView(locator, settings.PSeriesDeviceListColumns);
        pSeriesList->setParent(resultView);
        // The list gets the member's address, not its value: BuildNodes fills in the version
        // later, and the member has to stay valid while the list uses it.
        pSeriesList->SetNewestVersion(&newestP610Version);
    }
    if (zSeries) {
        zSeriesList = new ZSeriesDeviceListView(locator, settings.ZSeriesDeviceListColumns);
        zSeriesList->setParent(resultView);
        zSeriesList->SetNewestVersion(&newestZ610Version);
    }
    // The lists emit from the Locator's sender thread.
    for (DeviceListView* list : {static_cast<DeviceListView*>(pSeriesList), static_cast<DeviceListView*>(zSeriesList)})
        if (list) list->SetRememberedDevices(&devices);
    // The pages emit on the GUI thread, already one queued step after the
    // sender: a second step would let the scan's end overtake its last count.
    for (DeviceListView* list : {static_cast<DeviceListView*>(pSeriesList), static_cast<DeviceListView*>(zSeriesList)})
        if (list) connect(list, &DeviceListView::UpdateSearchProgressBar, this, &HvConsole::UpdateSearchProgressBar);
}

// A null `parent` makes a top-level node, and a null `page` makes a node without a record. With a
// page, the record and the node are linked both ways before the layout step, so that step sees a
// complete record.
QTreeWidgetItem* HvConsole::AddNode(QTreeWidgetItem* parent, int type, const QString& text, const char* icon,
                                    QWidget* page, int tag) {
    auto* node = parent ? new QTreeWidgetItem(parent, type) : new QTreeWidgetItem(tree, type);
    node->setText(0, text);
    node->setIcon(0, QIcon(icon));
    if (page) {
        page->setParent(resultView);
        ResultWidget* record = resultView->AddPage(page, tag);
        record->item = node;
        ResultView::SetRecordOf(node, record);
        resultView->RelayoutPage(record);
    }
    return node;
}

// The order of the AddNode calls is the order in the tree: product, profiles, USB, sessions,
// devices, with the system settings below the product. CreateDeviceLists must have run, because
// the lists are given the profiles page here and become node pages later.
void HvConsole::BuildNodes() {
    versionPage = new InfoViewVersion;
    productItem =
        AddNode(nullptr, kNodeProduct, Tr("Halvermoot Korrel"), ":/images/halvermoot.png", versionPage, kNodeProduct);
    BuildSystemSettingsNode();
    // The device lists compare their devices with the newest firmware kept here.
    AvailableFirmware firmware;
    if (pSeries) {
        newestP610Version = FindFirmwareFiles(kBootFolder, kP610FirmwarePattern, kP610FirmwareSuffix);
        newestZ610Version = FindFirmwareFiles(kBootFolder, kZ610FirmwarePattern, kZ610FirmwareSuffix);
        firmware = {newestP610Version, newestZ610Version};
    }
    // `firmware` is a local variable, so its address is good for this call alone. Without P-Series
    // no versions were looked up, and null says so.
    versionPage->FillVersionInfo(systemClient, FamilyPrefix(pSeries, qSeries, wSeries), pSeries ? &firmware : nullptr);

    if (pSeries) {
        profilesPage = new ListViewProfiles;
        profilesPage->Refresh();
        profilesItem =
            AddNode(nullptr, kNodeProfiles, Tr("Profiles"), ":/images/config.png", profilesPage, kNodeProfiles);
        for (DeviceListView* list :
             {static_cast<DeviceListView*>(pSeriesList), static_cast<DeviceListView*>(zSeriesList)})
            if (list) list->SetProfilesPage(profilesPage);
    }

    BuildUsbNode();

    sessionsPage = new SessionsMgr;
    sessionsItem =
        AddNode(nullptr, kNodeSessions, Tr("Sessions"), ":/images/stations.png", sessionsPage, kNodeSessions);
    stationClient.ConnectNotify(sessionsPage);
    // Setup takes the sessions node, so AddNode has to come first.
    sessionsPage->Setup(locator, resultView, sessionsItem);
    // The address of the status is passed, so the page reads the member itself and not a value
    // frozen at this point.
    sessionsPage->SetStationClient(&stationClient, &stationStatus);

    BuildDevicesNode();
    // The family nodes and their groups exist by now.
    devicesPage->Setup();
}

void HvConsole::BuildUsbNode() {
    usbPage = new UsbView(kUsbHeaderFlags, nullptr, Tr("USB Assignment"), {});
    stationClient.ConnectNotify(usbPage);
    usbItem = AddNode(nullptr, kNodeUsb, Tr("USB Assignment"), ":/images/USB1.png", usbPage, kNodeUsb);
}

void HvConsole::BuildSystemSettingsNode() {
    // Only the local page: a remote one would need a server-side check
    // before it could guard anything.
    systemSettingsPage = new SystemSettingsView(
        this, SystemSettingsServices{&systemClient, &stationClient, systemStatus >= 0, stationStatus >= 0, pSeries});
    // productItem is the parent here, which is why BuildNodes creates that node first; with a null
    // parent this one would land at the top level.
    systemSettingsItem = AddNode(productItem, kNodeSystemSettings, Tr("System Settings"), ":/images/settings.png",
                                 systemSettingsPage, kNodeSystemSettings);
}

void HvConsole::BuildDevicesNode() {
    devicesPage = new ListViewSeries;
    devicesItem = AddNode(nullptr, kNodeDevices, Tr("Devices"), ":/images/stations.png", devicesPage, kNodeDevices);
    if (pSeries) {
        pSeriesItem =
            AddNode(devicesItem, kNodePSeries, Tr("P-Series"), ":/images/pseries.png", pSeriesList, kNodePSeries);
        // The group builder hangs its nodes under pSeriesItem and returns silently when that is
        // null, so the member has to be assigned first. The same holds for the Z-Series below.
        BuildPSeriesGroupNodes();
    }
    if (zSeries) {
        zSeriesItem =
            AddNode(devicesItem, kNodeZSeries, Tr("Z-Series"), ":/images/zseries.png", zSeriesList, kNodeZSeries);
        BuildZSeriesGroupNodes();
    }
    if (qSeries) {
        qSeriesPage = new QSeriesListView;
        qSeriesItem =
            AddNode(devicesItem, kNodeQSeries, Tr("Q-Series"), ":/images/Q-Series.png", qSeriesPage, kNodeQSeries);
        BuildQSeriesStationNodes(showStations);
    }
}

void HvConsole::BuildViewMenu() {
    viewMenu = new QMenu(Tr("&View"), ui.MenuBar);
    viewMenu->setObjectName("menu_View");
    autoRefreshAction = new QAction(zSeries ? Tr("Automatically Refresh P-Series/Z-Series Device Lists")
                                            : Tr("Automatically Refresh P-Series Device List"),
                                    this);
    autoRefreshAction->setCheckable(true);
    viewMenu->addAction(autoRefreshAction);
    autoRefresh = settings.AutoRefreshClientDeviceLists;
    // The timer is armed by hand because setChecked emits toggled but not triggered, so restoring
    // the saved state does not run the slot connected below.
    if (autoRefresh) ArmAutoRefreshTimer();
    autoRefreshAction->setChecked(autoRefresh);
    connect(viewMenu, &QMenu::aboutToShow, this, &HvConsole::OnMenuBarViewAboutToShowTriggered);
    connect(autoRefreshAction, &QAction::triggered, this, &HvConsole::OnAutoRefreshPSeriesTriggered);
    ui.MenuBar->addMenu(viewMenu);
}

// The actions are created for every family mix, and the family flags affect only which of them go
// on the tool bar. The members are therefore set even for actions that are not shown there.
void HvConsole::BuildToolBar() {
    const auto make = [this](QAction*& action, const char* icon, const char* text, const char* tip,
                             void (HvConsole::*slot)()) {
        // `action` is a reference to the member, so this assignment fills the member itself; the
        // window owns the new object.
        action = new QAction(QIcon(icon), Tr(text), this);
        action->setStatusTip(Tr(tip));
        connect(action, &QAction::triggered, this, slot);
    };
    make(refreshAction, ":/images/reload.png", "&Refresh", "Refresh", &HvConsole::OnRefreshTriggered);
    refreshAction->setShortcut(QKeySequence::Refresh);
    make(sendMessageAction, ":/images/SendMessage.png", "Send &Message", "Send Message",
         &HvConsole::OnSendMessageTriggered);
    make(viewAction, ":/images/ScreenView.png", "&View", "View", &HvConsole::OnScreenViewTriggered);
    make(disconnectAction, ":/images/DisconnectSession.png", "&Disconnect", "Disconnect",
         &HvConsole::OnDisconnectSessionTriggered);
    // The ampersand marks the keyboard letter: Stop takes t because Start uses S.
    make(stopAction, ":/images/player_stop.png", "S&top", "Stop", &HvConsole::OnStopSessionTriggered);
    make(startAction, ":/images/player_play.png", "&Start", "Start", &HvConsole::OnStartSessionTriggered);
    make(resolutionAction, ":/images/resolution.png", "Desktop &Resolution", "Desktop Resolution",
         &HvConsole::OnChangeResolutionTriggered);
    make(helpAction, ":/images/help.png", "&Help", "Help", &HvConsole::OnHelpTriggered);

    ui.ToolBar->addAction(refreshAction);
    if (pSeries) {
        ui.ToolBar->addAction(sendMessageAction);
        ui.ToolBar->addAction(viewAction);
    }
    ui.ToolBar->addAction(disconnectAction);
    ui.ToolBar->addAction(stopAction);
    ui.ToolBar->addAction(startAction);
    if (qSeries) ui.ToolBar->addAction(resolutionAction);
    ui.ToolBar->addAction(helpAction);
}

void HvConsole::StartDiscovery() {
    const int method = settings.SearchMethod;
    // The braces value-initialise the ranges, so a method other than kSearchRanges still passes
    // defined values to the Locator.
    std::array<AddressRange, kLocatorRangeCount> ranges{};
    if (method == kSearchRanges) {
        const QString* addresses[] = {&settings.FirstIpAddress1, &settings.FirstIpAddress2, &settings.FirstIpAddress3,
                                      &settings.FirstIpAddress4, &settings.FirstIpAddress5};
        const int prefixes[] = {settings.Netmask1, settings.Netmask2, settings.Netmask3, settings.Netmask4,
                                settings.Netmask5};
        // The loop is bounded by kLocatorRangeCount, while both arrays hold five entries and the
        // call below reads indexes 0 to 4. The constant has to be five; a sixth range needs a new
        // entry in both arrays and new arguments.
        for (std::size_t n = 0; n < ranges.size(); ++n)
            ranges[n] = RangeFromAddressAndPrefix(*addresses[n], prefixes[n]);
    }
    // The settings are handed over before the threads start, so the first search already uses
    // them.
    locator->SetSearchSettings(method, ranges[0].first, ranges[0].last, ranges[1].first, ranges[1].last,
                               ranges[2].first, ranges[2].last, ranges[3].first, ranges[3].last, ranges[4].first,
                               ranges[4].last);
    // The Locator's threads read the callbacks: they are set before them.
    SetLocatorCallbacks();
    locator->StartThreads();
}
