// Closing the main window while discovery is busy: simulated devices on
// loopback answer a range scan, the window goes while a new search runs,
// and the files are written after the Locator's threads have ended. Also
// built for the ThreadSanitizer stage, which sees any thread still calling
// into the window or the records being written.
#include "console/core/console_files.h"
#include "console/core/console_routines.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/z_series_device_list_view.h"
#include "console/shell/hv_console.h"
#include "console_isolation.h"
#include "console_test_app.h"
#include "device_simulator.h"
#include "page_observers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>

#include <memory>

namespace {

devsim::SimDevice Device(const char* address, std::uint8_t identity) {
    devsim::SimDevice device;
    device.address = inet_addr(address);
    device.identity_bytes = {0x00, 0x50, 0xC2, 0x10, 0x20, identity, 0, 0};
    device.name = std::string("dev-") + address;
    return device;
}

TEST(ConsoleClose, WritesTheFilesAfterDiscoveryHasStopped) {
    ASSERT_EQ(enter_private_console_host(), "") << "the window needs a private network and data folder";
    ConsoleTestApp();
    ScriptedPrompt prompt;

    // Address ranges, so that the scan stays on this loopback.
    HvConsoleSettings stored;
    stored.SearchMethod = kSearchRanges;
    stored.FirstIpAddress1 = "127.0.0.1";
    stored.Netmask1 = 28;
    ASSERT_TRUE(SaveConsoleFile(DataFilePath(kConsoleSettingsFile), kConsoleSettingsRoot, stored));

    devsim::SimulatorConfig config;
    devsim::SimDevice z610 = Device("127.0.0.4", 3);
    z610.model_code = kKeldModelZ610;
    z610.heads = {1};
    config.devices = {Device("127.0.0.2", 1), Device("127.0.0.3", 2), z610};
    devsim::DeviceSimulator simulator(config);

    auto console = std::make_unique<HvConsole>();
    ASSERT_TRUE(console->Init());
    const ReceivedEvents p_events(console->pSeriesList);
    const ReceivedEvents z_events(console->zSeriesList);
    const LocatorSearchPlan plan = console->locator->SearchPlan();
    EXPECT_EQ(plan.method, kSearchRanges);
    EXPECT_EQ(plan.ranges[0].first, ntohl(inet_addr("127.0.0.1")));
    EXPECT_EQ(plan.ranges[0].last, ntohl(inet_addr("127.0.0.15")));

    // The P610s reach the P-series list, the Z610 the Z-series list, as
    // posted device events.
    QElapsedTimer timer;
    timer.start();
    const auto found = [&] { return p_events.Count(1121) == 2 && z_events.Count(1121) == 1; };
    while (!found() && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(found());

    // Remembered as the lists do on 1121; the receiver goes on refreshing
    // these very records.
    QList<KeldDev*> found_devices;
    console->locator->GetDevices(found_devices);
    for (KeldDev* device : found_devices) {
        console->devices.AddOrReplace(device);
        device->Release();
    }

    // A new search is under way when the window goes. The test keeps the
    // Locator alive past the window: its threads must have ended with the
    // window all the same, so that nothing of discovery calls into it.
    Locator* kept = console->locator;
    kept->AddRef();
    console->pSeriesList->StartSearch();
    console.reset();
    QCoreApplication::processEvents();

    const std::size_t heard = simulator.received().size();
    kept->StartSearch(0);
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(simulator.received().size(), heard) << "discovery went on after the window closed";
    kept->Release();

    QFile file(DataFilePath(kRememberedDevicesFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(&file));
    EXPECT_EQ(document.elementsByTagName("DeviceList").size(), 1);
    EXPECT_EQ(document.elementsByTagName("Device").size(), 3);
    EXPECT_TRUE(QFile::exists(DataFilePath(kConsoleSettingsFile)));
}

}  // namespace
