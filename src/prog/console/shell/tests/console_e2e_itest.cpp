// The console's first run end to end, in one sandbox: Xvfb, the private
// system bus, the real hvltsd and two P610s and a Z610 (three heads) behind
// the veth pair, found by an address-range scan. The window runs in a child
// of the test, where its widgets are read directly; the installed program
// `hv-console` runs as root and is seen through X (its window, a picture,
// the window manager's close) and the files it leaves.
#include "console/core/console_files.h"
#include "console/core/console_routines.h"
#include "console/core/hv_custom_event.h"
#include "console/devices/device_list_view.h"
#include "console/devices/ever_located_devices.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/z_series_device_list_view.h"
#include "console/shell/hv_console.h"
#include "console_itest_host.h"
#include "console_sandbox.h"
#include "console_test_app.h"
#include "page_observers.h"
#include "window_texts.h"
#include "x_window_probe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <QAction>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

using namespace console_test;
using namespace std::chrono_literals;

namespace {

constexpr int kDisplay = 9;
const char* const kRememberedAddress = "10.99.0.50";  // in the range, never answers
const std::vector<std::string> kDeviceAddresses{"10.99.0.2", "10.99.0.3", "10.99.0.4"};
const std::vector<std::string> kDevices{"p610@10.99.0.2", "p610@10.99.0.3", "z610@10.99.0.4"};
constexpr int kScannedAddresses = 254;  // 10.99.0.1 to .254
constexpr int kZ610Heads = 3;
constexpr const char* kWindowTitle = "Halvermoot Korrel Management Console";

// "HvConsole.xml" with a scan of 10.99.0.0/24, and "Devices.xml" with one
// device that only the file knows. Runs inside the sandbox.
void PrepareFiles() {
    SaveScanOfDeviceNetwork();

    KeldInfoReply info{};
    info.model_code = kKeldModelP610;
    info.current_address = inet_addr(kRememberedAddress);
    auto* device = new KeldDev(info, nullptr);
    EverLocatedDevices remembered;
    remembered.AddOrReplace(device);
    device->Release();
    ASSERT_TRUE(SaveConsoleFile(DataFilePath(kRememberedDevicesFile), kRememberedDevicesRoot, remembered));
}

// The current addresses of the records the Locator holds.
QStringList LocatorAddresses(Locator& locator) {
    QList<KeldDev*> held;
    locator.AppendDevices(held);
    QStringList addresses;
    for (KeldDev* device : held) addresses << device->GetAddressText();
    return addresses;
}

int DeviceElements(const QString& path) {
    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file)) return -1;
    return document.elementsByTagName("Device").size();
}

class ConsoleFirstRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.StartXvfb(kDisplay));
        ASSERT_TRUE(host_.StartDaemon());
        host_.StartDevices(kDeviceAddresses, kDevices);
        ASSERT_EQ(RunWindow(host_.box, PrepareFiles), 0);
    }

    ConsoleHost host_;
};

TEST_F(ConsoleFirstRun, FindsTheSimulatedDevicesAndRemembersThem) {
    // Pictures land beside the test program, outside the sandbox.
    const QString folder = QString::fromStdString(std::filesystem::current_path().string()) + "/";
    const int status = RunWindow(
        host_.box,
        [&] {
            hvtest::require_private_network();
            ScriptedPrompt prompt;
            constexpr int kPeriodMs = 200;
            auto console = std::make_unique<HvConsole>(nullptr, Qt::WindowFlags{}, kPeriodMs);
            QElapsedTimer since_start;
            since_start.start();
            ASSERT_TRUE(console->Init());
            EXPECT_TRUE(prompt.boxes.empty()) << qPrintable(prompt.boxes.front().text);
            console->show();
            const ReceivedEvents p_events(console->pSeriesList);
            const ReceivedEvents z_events(console->zSeriesList);

            // The first update puts the remembered device in the Locator
            // before its search starts.
            ASSERT_TRUE(ProcessEventsUntil([&] { return HeaderDrawn(*console->pSeriesList); }));
            EXPECT_TRUE(LocatorAddresses(*console->locator).contains(kRememberedAddress));

            // Every simulated record reaches its family's list: the Z610's
            // heads the Z-series list.
            const auto all_found = [&] {
                return p_events.Count(kLocatorNewDevice) == 2 && z_events.Count(kLocatorNewDevice) == kZ610Heads;
            };
            ASSERT_TRUE(ProcessEventsUntil(all_found, 30000))
                << "P " << p_events.Count(kLocatorNewDevice) << ", Z " << z_events.Count(kLocatorNewDevice);
            std::printf("all simulated devices listed %lld ms after Init\n",
                        static_cast<long long>(since_start.elapsed()));
            // The pages show them: one live row per P610, and the Z610 as one
            // device row with a child per head.
            const auto live_p_rows = [&] {
                int live = 0;
                const QTreeWidget* tree = console->pSeriesList->Tree();
                for (int row = 0; row < tree->topLevelItemCount(); ++row)
                    live += tree->topLevelItem(row)->isDisabled() ? 0 : 1;
                return live;
            };
            EXPECT_EQ(live_p_rows(), 2);
            const QTreeWidget* z_tree = console->zSeriesList->Tree();
            ASSERT_EQ(z_tree->topLevelItemCount(), 1);
            EXPECT_EQ(z_tree->topLevelItem(0)->childCount(), kZ610Heads);
            EXPECT_FALSE(z_tree->topLevelItem(0)->isDisabled());
            console->tree->setCurrentItem(console->zSeriesItem);
            const QImage z_page = GrabToPng(*console, folder + "hv_console_z_series");
            EXPECT_GT(ColourCount(z_page, z_page.rect()), 16);

            // A new range scan: the row counts the addresses, and "Stop"
            // answered No leaves it running to its end.
            ASSERT_TRUE(ProcessEventsUntil([&] { return console->searchOwner.load() == nullptr; }));
            int highest = 0;
            QObject::connect(console->ui.progressBarScanning, &QProgressBar::valueChanged,
                             [&](int value) { highest = std::max(highest, value); });
            console->pSeriesList->StartSearch();
            EXPECT_EQ(console->ui.progressBarScanning->maximum(), kScannedAddresses);
            const QImage window = GrabToPng(*console, folder + "hv_console_range_scan");
            EXPECT_EQ(window.size(), console->size());
            EXPECT_GT(ColourCount(window, window.rect()), 16);
            auto* scanning = console->findChild<QLabel*>("labelScanning");
            ASSERT_NE(scanning, nullptr);
            EXPECT_EQ(scanning->text(), "Scanning address:");
            EXPECT_TRUE(scanning->isVisible());

            prompt.answers = {QMessageBox::No};
            console->ui.pushButtonStopScanning->click();
            EXPECT_EQ(console->searchOwner.load(), console->pSeriesList);
            ASSERT_TRUE(ProcessEventsUntil([&] { return console->searchOwner.load() == nullptr; }));
            EXPECT_EQ(highest, kScannedAddresses);
            EXPECT_TRUE(console->ui.widgetScanningControls->isHidden());

            // Automatic refresh with the Z-Series node current: nothing is
            // sent to it, while the chain keeps ticking (the P-Series node
            // made current later gets its refresh without a new start).
            const int refresh = CommandEventType(ConsoleCommand::kRefresh);
            console->tree->setCurrentItem(console->zSeriesItem);
            console->autoRefreshAction->trigger();
            ProcessEventsUntil([] { return false; }, 5 * kPeriodMs);
            EXPECT_EQ(z_events.Count(refresh), 0);
            console->tree->setCurrentItem(console->pSeriesItem);
            EXPECT_TRUE(ProcessEventsUntil([&] { return p_events.Count(refresh) > 0; }));
            console->autoRefreshAction->trigger();

            // The lists remembered each new device; closing the window
            // writes them.
            const int remembered = static_cast<int>(console->devices.Devices().size());
            EXPECT_EQ(remembered, 1 + 2 + kZ610Heads);
            console->close();
            console.reset();
            EXPECT_EQ(DeviceElements(DataFilePath(kRememberedDevicesFile)), remembered);
        },
        {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + std::to_string(kDisplay)});
    EXPECT_EQ(status, 0);
}

// The installed program as root: its window appears on the display, and the
// window manager's close ends it with 0 after it wrote its files.
TEST_F(ConsoleFirstRun, ProgramShowsItsWindowAndWritesItsFilesOnClose) {
    hvtest::SpawnOptions options;
    // Qt's bus connection keeps libdbus buffers to the end of the process;
    // in the sanitizer build the leak check would turn them into status 1.
    // The console's own code is leak-checked by the in-process tests.
    options.env = {"DISPLAY=:" + std::to_string(kDisplay), "QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0"};
    hvtest::Process console = host_.box.Spawn({hvtest::Binary("hv-console")}, options);

    const int seen = devsim::run_inside(host_.box, [] {
        XWindowProbe probe(":" + std::to_string(kDisplay));
        if (!probe.Connected()) return 2;
        std::vector<unsigned long> windows;
        if (!hvtest::wait_until([&] { return (windows = probe.WindowsNamed(kWindowTitle)).size() == 1; }, 30s))
            return 3;
        // Painted once it is not one colour.
        const auto flat = [](const WindowPixels& p) {
            return std::all_of(p.rows.begin(), p.rows.end(), [&](std::uint8_t b) { return b == p.rows[0]; });
        };
        WindowPixels pixels;
        if (!hvtest::wait_until([&] { return !flat(pixels = probe.Grab(windows[0])); }, 20s)) return 4;
        if (pixels.width < 400 || pixels.height < 300) return 5;
        // Discovery has had time to run before the window goes.
        std::this_thread::sleep_for(2s);
        probe.SendDelete(windows[0]);
        return 0;
    });
    EXPECT_EQ(seen, 0) << "2 no display, 3 no window, 4 never painted, 5 too small\n" << console.Stderr();
    EXPECT_EQ(console.Wait(30s), std::optional<int>(0)) << console.Stderr();

    const std::string devices = host_.box.ReadFile("/var/opt/halvermoot/Devices.xml");
    EXPECT_NE(devices.find("<DeviceList"), std::string::npos) << devices;
    EXPECT_NE(devices.find("<Device"), std::string::npos) << devices;
    EXPECT_NE(host_.box.ReadFile("/var/opt/halvermoot/HvConsole.xml").find("<SearchMethod>3<"), std::string::npos);
}

}  // namespace
