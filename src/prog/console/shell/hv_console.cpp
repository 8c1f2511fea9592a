/*
 * Opens and closes the console's main window and answers small questions its pages ask of it. The
 * constructor registers the window globally, loads the settings and then sizes and places itself
 * from them; the tree, lists and Locator pointers are still null at that point, so the methods
 * here test them or pass the null on. The destructor runs in the opposite direction: discovery is
 * stopped, the state is read from the still living widgets and written to disk, and only then are
 * the pages deleted and the global registrations withdrawn.
 */
#include "console/shell/hv_console.h"

#include "clientlib/qt/profile_text.h"
#include "console/core/console_files.h"
#include "console/core/console_prompt.h"
#include "console/core/console_routines.h"
#include "console/core/list_view_series.h"
#include "console/core/result_view.h"
#include "console/devices/device_list_view.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/z_series_device_list_view.h"
#include "console/dialogs/set_password_dlg.h"
#include "console/info/info_view_version.h"
#include "console/profiles/list_view_profiles.h"
#include "console/q_series/q_series_list_view.h"
#include "console/sessions/sessions_mgr.h"
#include "console/system_settings/system_settings_view.h"
#include "console/usb/usb_view.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTreeWidget>

#include <arpa/inet.h>

namespace {

constexpr int kWindowWidth = 850;
constexpr int kWindowHeight = 600;
constexpr int kNarrowScreenWidth = 900;
constexpr int kLowScreenHeight = 700;
// Taken off the screen's height on a low screen: an 800x600 screen gives a window of 800x550, a
// 1024x768 one the full 850x600.
constexpr int kLowScreenMargin = 50;
constexpr int kTreeWidth = 250;
constexpr int kPaneWidth = 600;
constexpr int kColumnSlots = 20;

}  // namespace

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void LoadWindowImages() { Q_INIT_RESOURCE(console_images); }

bool HvConsole::ShowsFamily(ConsoleFamily family) const {
    switch (family) {
    case ConsoleFamily::kPSeries: return pSeries;
    case ConsoleFamily::kZSeries: return zSeries;
    case ConsoleFamily::kQSeries: return qSeries;
    }
    return false;
}

// Null until the family's node is set, so callers must allow for that.
QTreeWidgetItem* HvConsole::FamilyNode(ConsoleFamily family) const {
    switch (family) {
    case ConsoleFamily::kPSeries: return pSeriesItem;
    case ConsoleFamily::kZSeries: return zSeriesItem;
    case ConsoleFamily::kQSeries: return qSeriesItem;
    }
    return nullptr;
}

void HvConsole::MakeCurrent(QTreeWidgetItem* node) {
    if (tree) tree->setCurrentItem(node);
}

// The page pointer is tested first because a null `leaving` would otherwise equal a page that does
// not exist.
void HvConsole::OfferSystemSettingsApply(const QWidget* leaving) {
    if (systemSettingsPage && leaving == systemSettingsPage) systemSettingsPage->ApplyIfChanged();
}

// One atomic step from "no owner" to `list`, so two lists cannot both win. It fails while anyone
// owns the search, even `list` itself.
bool HvConsole::ClaimSearch(DeviceListView* list) {
    // A failed exchange writes the current owner into this variable, hence a throwaway local.
    DeviceListView* none = nullptr;
    return searchOwner.compare_exchange_strong(none, list);
}

// Anything but the P-series list yields the P-series list. The result is null when that other list
// was not created.
DeviceListView* HvConsole::OtherDeviceList(const DeviceListView* list) const {
    return list == static_cast<const DeviceListView*>(pSeriesList) ? static_cast<DeviceListView*>(zSeriesList)
                                                                   : static_cast<DeviceListView*>(pSeriesList);
}

AddressRange RangeFromAddressAndPrefix(const QString& text, int prefix) {
    AddressRange range;
    if (text.isEmpty()) return range;
    const std::optional<std::uint32_t> address = parse_ipv4(text);
    if (!address) return range;
    const std::uint32_t host_order = ntohl(*address);
    const std::uint32_t mask = prefix <= 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
    range.first = *address;
    range.last = htonl(host_order | ~mask);
    return range;
}

QByteArray ColumnSetting(const QList<int>& column_slots) {
    QByteArray bytes(kColumnSlots * 4, '\0');
    for (int slot = 0; slot < kColumnSlots && slot < column_slots.size(); ++slot) {
        const auto id = static_cast<std::uint32_t>(column_slots[slot]);
        // Lowest byte first whatever the machine's own order: id 0x0102 in slot 1 puts 02 01 00 00
        // at bytes 4 to 7.
        for (int byte = 0; byte < 4; ++byte) bytes[slot * 4 + byte] = static_cast<char>((id >> (8 * byte)) & 0xFF);
    }
    return bytes;
}

HvConsole::HvConsole(QWidget* parent, Qt::WindowFlags flags, int auto_refresh_interval_ms)
    : QMainWindow(parent, flags), auto_refresh_interval_ms_(auto_refresh_interval_ms) {
    SetMainConsole(this);
    SetConsoleMainWindow(this);
    // The images must be registered before the window icon is looked up under ":/images".
    LoadWindowImages();
    ui.setupUi(this);
    connect(ui.actionE_xit, &QAction::triggered, this, &QWidget::close);

    setWindowIcon(QIcon(":/images/halvermoot.png"));
    // Must precede the sizing below, which reads the saved geometry.
    LoadConsoleFile(DataFilePath(kConsoleSettingsFile), kConsoleSettingsRoot, settings);
    // The administrator password dialog edits these settings.
    SetAdminPasswordSettings(&settings);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect screen_area = screen ? screen->geometry() : QRect(0, 0, kWindowWidth, kWindowHeight + 100);
    QSize size(kWindowWidth, kWindowHeight);
    if (screen_area.width() <= kNarrowScreenWidth) size.setWidth(screen_area.width());
    if (screen_area.height() <= kLowScreenHeight) size.setHeight(screen_area.height() - kLowScreenMargin);
    setMinimumSize(size);
    resize(size);

    if (!settings.MainWindowGeometry.isEmpty()) {
        restoreGeometry(settings.MainWindowGeometry);
    } else if (screen) {
        // First start, with no saved geometry: centred in the area that desktop panels leave free.
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    ui.splitter->setSizes({kTreeWidth, kPaneWidth});

    ShowSearchProgress(false);
    connect(ui.pushButtonStopScanning, &QPushButton::clicked, this, &HvConsole::StopDeviceSearchProcess);
}

HvConsole::~HvConsole() {
    // Nothing of discovery may run while the lists go and the records are
    // written.
    StopLocator();
    // Reads the column layouts and the auto-refresh tick from widgets deleted just below, so it
    // cannot move down.
    SaveOnClose();

    delete devicesPage;
    delete versionPage;
    delete profilesPage;
    delete sessionsPage;
    delete usbPage;
    delete qSeriesPage;
    delete pSeriesList;
    delete zSeriesList;
    delete resultView;
    delete tree;
    delete viewMenu;
    for (QAction* action : {refreshAction, sendMessageAction, viewAction, disconnectAction, stopAction, startAction,
                            resolutionAction, helpAction})
        delete action;
    // Withdraws the registrations only if they are still this window's; the password settings
    // pointer would otherwise outlive `settings`.
    if (MainConsole() == this) {
        SetAdminPasswordSettings(nullptr);
        SetMainConsole(nullptr);
        SetConsoleMainWindow(nullptr);
    }
}

void HvConsole::StopLocator() {
    if (!locator) return;
    // The threads end first: a callback cannot be swapped while a thread
    // may be calling it.
    locator->StopThreads();
    locator->SetProgressCallback({});
    locator->SetSearchDoneCallback({});
    locator->SetDeviceCallback({});
    locator->SetServerCallback({});
}

void HvConsole::SaveOnClose() {
    settings.MainWindowGeometry = saveGeometry();
    // A list that was never created leaves the columns loaded at start-up as they were, so they
    // are written back unchanged.
    if (pSeriesList) settings.PSeriesDeviceListColumns = ColumnSetting(pSeriesList->ColumnSlots());
    if (zSeriesList) settings.ZSeriesDeviceListColumns = ColumnSetting(zSeriesList->ColumnSlots());
    if (autoRefreshAction) settings.AutoRefreshClientDeviceLists = autoRefreshAction->isChecked();
    SaveConsoleFile(DataFilePath(kConsoleSettingsFile), kConsoleSettingsRoot, settings);

    if (locator) {
        locator->Release();
        locator = nullptr;
    }
    // Without the P-series family the remembered devices file is left untouched.
    if (pSeries) SaveConsoleFile(DataFilePath(kRememberedDevicesFile), kRememberedDevicesRoot, devices);
}

void HvConsole::ShowSearchProgress(bool show) {
    ui.widgetScannningLabels->setVisible(show);
    ui.widgetScanningControls->setVisible(show);
}

void HvConsole::SetSearchProgressMaximum(int maximum) { ui.progressBarScanning->setMaximum(maximum); }

void HvConsole::SetSearchProgressValue(int value) { ui.progressBarScanning->setValue(value); }
