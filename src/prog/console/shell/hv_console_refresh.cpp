// Refresh, automatic refresh and the hook-up of discovery to the device
// lists.
#include "clientlib/qt/locator.h"
#include "console/core/console_files.h"
#include "console/core/console_prompt.h"
#include "console/core/console_routines.h"
#include "console/core/hv_custom_event.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/z_series_device_list_view.h"
#include "console/sessions/sessions_mgr.h"
#include "console/shell/hv_console.h"
#include "sys/sync.h"

#include <QAction>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Blocks the calling thread between starting the P-series search and updating the Z-series header.
constexpr unsigned kAfterFirstSearchMs = 150;

}  // namespace

// The search-done call is queued to the window's event loop. The other three handlers run directly
// on whichever thread the locator calls from, so code added to them must not assume the GUI
// thread.
void HvConsole::SetLocatorCallbacks() {
    locator->SetProgressCallback([this](const QString& address) { OnSearchProgress(address); });
    // Widgets are touched on the GUI thread only.
    locator->SetSearchDoneCallback(
        [this] { QMetaObject::invokeMethod(this, &HvConsole::OnSearchFinished, Qt::QueuedConnection); });
    locator->SetDeviceCallback([this](int code, KeldDev* device) { OnDeviceLocated(code, device); });
    locator->SetServerCallback([this](const QString& name, const QString& text) { OnLocatorNotify(name, text); });
}

void HvConsole::UpdateDeviceServerSessionLists() {
    if (pSeries && locator) {
        LoadConsoleFile(DataFilePath(kRememberedDevicesFile), kRememberedDevicesRoot, devices);
        // The remembered devices are handed over before StartSearch, so the locator already has
        // them when the search begins. They are passed as pointers to the entries of `devices`.
        for (KeldDev* device : devices.Devices()) locator->AddDevice(device);
        if (pSeriesList) pSeriesList->StartSearch();
        sleep_ms(kAfterFirstSearchMs);
        if (zSeriesList) zSeriesList->UpdateHeader(nullptr);
    }
    if (sessionsPage) sessionsPage->RefreshSessions();
}

void HvConsole::OnAutoRefreshPSeriesTriggered() {
    if (autoRefresh) {
        autoRefresh = false;
        return;
    }
    autoRefresh = true;
    ArmAutoRefreshTimer();
}

// A single shot, not a repeating timer: each round has to arm the next one. With `this` as
// context, Qt drops the shot if the window is destroyed first.
void HvConsole::ArmAutoRefreshTimer() {
    QTimer::singleShot(auto_refresh_interval_ms_, this, &HvConsole::AutoRefreshPSeriesTimer);
}

void HvConsole::AutoRefreshPSeriesTimer() {
    // Returning without re-arming is what ends the chain after automatic refresh is switched off.
    if (!autoRefresh) return;
    // Refreshes only while the P-Series node is current and both scanning widgets are hidden, so a
    // search on display is not restarted. A skipped round still arms the next.
    if (pSeriesItem && tree->currentItem() == pSeriesItem && ui.widgetScannningLabels->isHidden() &&
        ui.widgetScanningControls->isHidden())
        SendCommand(static_cast<int>(ConsoleCommand::kRefresh));
    ArmAutoRefreshTimer();
}

void HvConsole::UpdateSearchProgressBar(QString countdown, QString address) {
    ui.labelScanningCountDown->setText(countdown);
    ui.labelScanningIpAddress->setText(address);
    // Moves one step per call, whatever the countdown says; OnSearchFinished sets the bar back to
    // 0.
    ui.progressBarScanning->setValue(ui.progressBarScanning->value() + 1);
}

void HvConsole::OnSearchProgress(const QString& text) {
    // Loaded once, so the checks and the call use the same value even if another thread changes
    // searchOwner. The pointer is used only after it matches one of the current lists.
    DeviceListView* owner = searchOwner.load();
    if (!owner) return;
    if (owner == pSeriesList || owner == zSeriesList) owner->OnSearchProgress(text);
}

// Runs from the queued callback and also directly from StopDeviceSearchProcess. A second run is
// harmless because it sets the same idle state again.
void HvConsole::OnSearchFinished() {
    ShowSearchProgress(false);
    ui.progressBarScanning->setValue(0);
    searchOwner = nullptr;
}

void HvConsole::SelectServersNodeAndRefresh() {
    if (QTreeWidgetItem* current = tree ? tree->currentItem() : nullptr) current->setSelected(false);
    if (tree) tree->setCurrentItem(nullptr);
    OnRefreshTriggered();
}

void HvConsole::OnDeviceLocated(int code, KeldDev* device) {
    const ConsoleCommand command =
        code == kLocatorNewDevice ? ConsoleCommand::kDeviceFound : ConsoleCommand::kDeviceUpdated;
    // A Z610 goes to the Z-series list if there is one. Without that list it falls through to the
    // P-series list, like other models.
    if (zSeriesList && device->GetModelCode() == kKeldModelZ610) {
        PostDeviceEvent(zSeriesList, command, device);
    } else if (pSeriesList) {
        PostDeviceEvent(pSeriesList, command, device);
    }
}

void HvConsole::OnLocatorNotify(const QString&, const QString&) {}

void HvConsole::StopDeviceSearchProcess() {
    if (ConsoleBox::Question(this, tr("Do you want to stop device search process?"), QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No) != QMessageBox::Yes)
        return;
    if (locator) locator->Stop();
    // Resets the display at once instead of waiting for the locator's own search-done callback.
    OnSearchFinished();
}
