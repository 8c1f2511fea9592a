// Refresh and the hook-up of discovery to the device lists, offscreen and
// without the machine's network: the automatic refresh chain (on a short
// period), where located devices are posted, and which list a range scan's
// progress reaches from the sender thread.
#include "clientlib/keld_records.h"
#include "clientlib/qt/device_record.h"
#include "console/core/console_files.h"
#include "console/core/console_routines.h"
#include "console/core/hv_custom_event.h"
#include "console/devices/device_list_view.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/z_series_device_list_view.h"
#include "console/shell/hv_console.h"
#include "console_isolation.h"
#include "console_test_app.h"
#include "page_observers.h"
#include "window_texts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

namespace {

constexpr int kShortPeriodMs = 40;
const int kRefreshEvent = CommandEventType(ConsoleCommand::kRefresh);

class ConsoleRefresh : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(enter_private_console_host(), "") << "the window needs a private network and data folder";
        ConsoleTestApp();
        Open();
    }
    // The window writes its settings on closing; each test starts from none.
    void TearDown() override {
        console_.reset();
        QFile::remove(DataFilePath(kConsoleSettingsFile));
    }

    void Open() {
        console_.reset();
        console_ = std::make_unique<HvConsole>(nullptr, Qt::WindowFlags{}, kShortPeriodMs);
        ASSERT_TRUE(console_->Init());
        p_events_ = std::make_unique<ReceivedEvents>(console_->pSeriesList);
        z_events_ = std::make_unique<ReceivedEvents>(console_->zSeriesList);
        // Past the first update, so that its search and header calls are done.
        ASSERT_TRUE(ProcessEventsUntil([&] { return HeaderDrawn(*console_->pSeriesList); }));
    }

    // Lets several periods pass.
    static void Wait() {
        ProcessEventsUntil([] { return false; }, 10 * kShortPeriodMs);
    }

    int Refreshes(const DeviceListView& list) const {
        return (&list == console_->pSeriesList ? *p_events_ : *z_events_).Count(kRefreshEvent);
    }

    ScriptedPrompt prompt_;
    std::unique_ptr<HvConsole> console_;
    std::unique_ptr<ReceivedEvents> p_events_;
    std::unique_ptr<ReceivedEvents> z_events_;
};

TEST_F(ConsoleRefresh, AutomaticRefreshReachesOnlyTheIdlePSeriesNodeAndStopsWhenSwitchedOff) {
    HvConsole& console = *console_;
    ASSERT_FALSE(console.autoRefresh);
    console.tree->setCurrentItem(console.zSeriesItem);
    console.autoRefreshAction->trigger();
    ASSERT_TRUE(console.autoRefresh);

    // The Z-Series node is current: nothing is sent, but the chain goes on.
    Wait();
    EXPECT_EQ(Refreshes(*console.zSeriesList), 0);
    EXPECT_EQ(Refreshes(*console.pSeriesList), 0);

    // The P-Series node made current reaches the running chain.
    console.tree->setCurrentItem(console.pSeriesItem);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Refreshes(*console.pSeriesList) >= 2; }));

    // A range scan in progress holds the refresh back.
    console.ShowSearchProgress(true);
    const int before_scan = Refreshes(*console.pSeriesList);
    Wait();
    EXPECT_EQ(Refreshes(*console.pSeriesList), before_scan);
    console.OnSearchFinished();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Refreshes(*console.pSeriesList) > before_scan; }));

    // Switched off, the chain ends at its next tick.
    console.autoRefreshAction->trigger();
    EXPECT_FALSE(console.autoRefresh);
    Wait();
    const int after_off = Refreshes(*console.pSeriesList);
    Wait();
    EXPECT_EQ(Refreshes(*console.pSeriesList), after_off);
    EXPECT_EQ(Refreshes(*console.zSeriesList), 0);
}

TEST_F(ConsoleRefresh, StoredSettingStartsTheChainAtStartUp) {
    console_.reset();
    HvConsoleSettings stored;
    stored.AutoRefreshClientDeviceLists = true;
    ASSERT_TRUE(SaveConsoleFile(DataFilePath(kConsoleSettingsFile), kConsoleSettingsRoot, stored));
    Open();
    HvConsole& console = *console_;
    EXPECT_TRUE(console.autoRefresh);
    EXPECT_TRUE(console.autoRefreshAction->isChecked());
    console.tree->setCurrentItem(console.pSeriesItem);
    EXPECT_TRUE(ProcessEventsUntil([&] { return Refreshes(*console.pSeriesList) >= 2; }));
}

TEST_F(ConsoleRefresh, RefreshNeedsACurrentNode) {
    HvConsole& console = *console_;
    console.tree->setCurrentItem(console.pSeriesItem);
    console.OnRefreshTriggered();
    EXPECT_EQ(Refreshes(*console.pSeriesList), 1);

    // No remote-servers node exists: afterwards nothing is current.
    console.SelectServersNodeAndRefresh();
    EXPECT_EQ(console.tree->currentItem(), nullptr);
    console.refreshAction->trigger();
    EXPECT_EQ(Refreshes(*console.pSeriesList), 1);
}

// A range scan owned by one list: its progress texts, sent from another
// thread, reach that list only and come to the window's row on the GUI
// thread.
TEST_F(ConsoleRefresh, ScanProgressGoesToTheOwningListOnly) {
    HvConsole& console = *console_;
    QSignalSpy p_spy(console.pSeriesList, &DeviceListView::UpdateSearchProgressBar);
    QSignalSpy z_spy(console.zSeriesList, &DeviceListView::UpdateSearchProgressBar);
    console.ShowSearchProgress(true);
    console.SetSearchProgressValue(0);

    console.searchOwner = console.zSeriesList;
    std::thread([&] { console.OnSearchProgress("10.1.2.3"); }).join();
    console.searchOwner = nullptr;
    std::thread([&] { console.OnSearchProgress("10.1.2.4"); }).join();

    // The owner's countdown is made on the GUI thread.
    EXPECT_EQ(z_spy.count(), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return console.ui.labelScanningIpAddress->text() == "10.1.2.3"; }));
    EXPECT_EQ(z_spy.count(), 1);
    EXPECT_EQ(p_spy.count(), 0);
    EXPECT_EQ(console.ui.progressBarScanning->value(), 1);

    // The end of the scan, heard on the sender thread, touches the row on
    // the GUI thread only.
    console.searchOwner = console.zSeriesList;
    std::thread([&] { console.locator->ReportSearchDone(); }).join();
    EXPECT_FALSE(console.ui.widgetScanningControls->isHidden());
    ASSERT_TRUE(ProcessEventsUntil([&] { return console.ui.widgetScanningControls->isHidden(); }));
    EXPECT_TRUE(console.ui.widgetScannningLabels->isHidden());
    EXPECT_EQ(console.ui.progressBarScanning->value(), 0);
    EXPECT_EQ(console.searchOwner.load(), nullptr);
}

// Address ranges: the list that starts a scan owns it while it runs, the
// row counts every probed address, and a second list cannot start one
// meanwhile.
TEST_F(ConsoleRefresh, RangeScanShowsItsRowAndCountsEachAddress) {
    console_.reset();
    HvConsoleSettings stored;
    stored.SearchMethod = kSearchRanges;
    stored.FirstIpAddress1 = "127.0.0.1";
    stored.Netmask1 = 28;  // .1 to .15
    ASSERT_TRUE(SaveConsoleFile(DataFilePath(kConsoleSettingsFile), kConsoleSettingsRoot, stored));
    Open();
    HvConsole& console = *console_;
    // The first update's scan ends; the next one is watched from its start.
    ASSERT_TRUE(ProcessEventsUntil([&] { return console.searchOwner.load() == nullptr; }));
    ASSERT_TRUE(console.ui.widgetScanningControls->isHidden());

    int highest = 0;
    QObject::connect(console.ui.progressBarScanning, &QProgressBar::valueChanged,
                     [&](int value) { highest = std::max(highest, value); });
    QSignalSpy z_spy(console.zSeriesList, &DeviceListView::UpdateSearchProgressBar);
    console.zSeriesList->StartSearch();
    EXPECT_EQ(console.searchOwner.load(), console.zSeriesList);
    EXPECT_FALSE(console.ui.widgetScannningLabels->isHidden());
    EXPECT_FALSE(console.ui.widgetScanningControls->isHidden());
    // The estimate counts last - first addresses.
    EXPECT_EQ(console.ui.progressBarScanning->maximum(), 14);
    // Refresh on the other page meanwhile starts nothing, not even its header.
    console.pSeriesList->HeaderLabel()->clear();
    console.pSeriesList->StartSearch();
    EXPECT_EQ(console.searchOwner.load(), console.zSeriesList);
    EXPECT_FALSE(HeaderDrawn(*console.pSeriesList));

    ASSERT_TRUE(ProcessEventsUntil([&] { return console.searchOwner.load() == nullptr; }));
    EXPECT_TRUE(console.ui.widgetScanningControls->isHidden());
    EXPECT_EQ(highest, 14);
    EXPECT_EQ(z_spy.count(), 15);
    EXPECT_EQ(z_spy.last()[0].toString(), "[00:00:00]");
    EXPECT_EQ(console.ui.labelScanningIpAddress->text(), "127.0.0.15");
}

// One row: which lists exist, the located device's model, and which list
// gets the event.
struct RouteCase {
    const char* name;
    bool p_list;
    bool z_list;
    std::uint32_t model;
    int code;
    const char* receiver;  // "P", "Z" or ""
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class DeviceRouting : public testing::TestWithParam<RouteCase> {};

// The window without Init, holding only the lists the row names.
TEST_P(DeviceRouting, PostsToTheListOfTheFamily) {
    const RouteCase& c = GetParam();
    ASSERT_EQ(enter_private_console_host(), "");
    ConsoleTestApp();
    auto console = std::make_unique<HvConsole>();
    if (c.p_list) console->pSeriesList = new PSeriesDeviceListView(nullptr);
    if (c.z_list) console->zSeriesList = new ZSeriesDeviceListView(nullptr);
    std::optional<ReceivedEvents> p_events;
    std::optional<ReceivedEvents> z_events;
    if (c.p_list) p_events.emplace(console->pSeriesList);
    if (c.z_list) z_events.emplace(console->zSeriesList);

    KeldInfoReply info{};
    info.model_code = c.model;
    auto* device = new KeldDev(info, nullptr);
    console->OnDeviceLocated(c.code, device);
    // The posted event keeps the record alive after the Locator let it go.
    device->Release();
    QCoreApplication::sendPostedEvents();

    const QList<int> expected{c.code};
    const QList<int> none;
    if (c.p_list) {
        EXPECT_EQ(p_events->types, std::string(c.receiver) == "P" ? expected : none);
    }
    if (c.z_list) {
        EXPECT_EQ(z_events->types, std::string(c.receiver) == "Z" ? expected : none);
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, DeviceRouting,
                         testing::Values(RouteCase{"Z610ToZ", true, true, kKeldModelZ610, 1121, "Z"},
                                         RouteCase{"Z610UpdateToZ", true, true, kKeldModelZ610, 1122, "Z"},
                                         RouteCase{"P610ToP", true, true, 300, 1121, "P"},
                                         RouteCase{"Z610WithoutZListToP", true, false, kKeldModelZ610, 1121, "P"},
                                         RouteCase{"P610WithoutPListDropped", false, true, 300, 1122, ""},
                                         RouteCase{"NoListsDropped", false, false, kKeldModelZ610, 1121, ""}),
                         [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

}  // namespace
