// A range scan chosen in the search settings dialog, end to end in one
// sandbox: Xvfb, the real hvltsd and simulated devices behind the veth pair.
// The window runs in a child of the test and is driven in process.
#include "console/core/console_files.h"
#include "console/core/console_routines.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/search_settings.h"
#include "console/shell/hv_console.h"
#include "console_itest_host.h"
#include "console_sandbox.h"
#include "console_test_app.h"
#include "page_observers.h"
#include "window_texts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

using namespace console_test;

namespace {

// Used twice, to start Xvfb and to build the window's DISPLAY, which becomes ":11", so both always
// mean the same server.
constexpr int kDisplay = 11;
const std::vector<std::string> kDeviceAddresses{"10.99.0.2", "10.99.0.3"};
const std::vector<std::string> kDevices{"p610@10.99.0.2", "p610@10.99.0.3"};

// A stored scan of three addresses where no device answers.
void PrepareFiles() {
    // mkdir makes one level at a time, so the parent comes first. The results are ignored, which
    // lets a directory that already exists pass.
    mkdir("/var/opt", 0755);
    mkdir("/var/opt/halvermoot", 0700);
    HvConsoleSettings stored;
    stored.SearchMethod = kSearchRanges;
    stored.FirstIpAddress1 = "10.99.0.200";
    stored.Netmask1 = 30;
    ASSERT_TRUE(SaveConsoleFile(DataFilePath(kConsoleSettingsFile), kConsoleSettingsRoot, stored));
}

// Answers the search settings dialog, once it is up, with 10.99.0.1/24.
void AnswerDialogWithTheSubnet(ScriptedPrompt& prompt) {
    // The timer has to run before the dialog opens, because its ticks are handled in the dialog's
    // own event loop while the caller waits there. `prompt` is held by reference and must outlive
    // it.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &prompt] {
        auto* dialog = qobject_cast<SearchSettings*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Stopped before anything is clicked, so a further tick can't answer the dialog twice.
        // Deletion is deferred because this code runs from the timer's own signal.
        timer->stop();
        timer->deleteLater();
        dialog->radioButtonRanges->click();
        dialog->lineEditFirstIpAddress[0]->setText("10.99.0.1");
        // QLineEdit emits editingFinished for a user's input but not for setText, so the test
        // raises it itself.
        emit dialog->lineEditFirstIpAddress[0]->editingFinished();
        // The list starts at the smallest prefix, so the index is an offset from it: if that were
        // 16, /24 would be index 8.
        dialog->comboBoxRanges[0]->setCurrentIndex(24 - kSmallestSearchPrefix);
        // Set before Ok is clicked, as a question asked during the click needs its answer ready.
        prompt.answers = {QMessageBox::Yes};
        dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    timer->start(50);
}

TEST(ConsoleRangeScan, ChosenSubnetFindsTheDevicesWhileTheCountdownRuns) {
    ConsoleHost host;
    ASSERT_TRUE(host.StartXvfb(kDisplay));
    ASSERT_TRUE(host.StartDaemon());
    host.StartDevices(kDeviceAddresses, kDevices);
    // The settings are written by a run of its own, which ends before the window's run starts and
    // loads them.
    ASSERT_EQ(RunWindow(host.box, PrepareFiles), 0);

    const int status = RunWindow(
        host.box,
        [] {
            hvtest::require_private_network();
            ScriptedPrompt prompt;
            auto console = std::make_unique<HvConsole>(nullptr, Qt::WindowFlags{}, 200);
            ASSERT_TRUE(console->Init());
            console->show();
            // The stored three-address scan ends without a device.
            ASSERT_TRUE(ProcessEventsUntil([&] { return HeaderDrawn(*console->pSeriesList); }));
            // A null owner means that no scan is running. Without this wait the later checks could
            // see the stored scan instead of the new one.
            ASSERT_TRUE(ProcessEventsUntil([&] { return console->searchOwner.load() == nullptr; }));
            EXPECT_EQ(console->pSeriesList->Tree()->topLevelItemCount(), 0);

            // Holds each countdown text once, in the order first seen. Both observers are
            // connected before the new scan starts, so its first values aren't missed.
            QStringList countdowns;
            int highest = 0;
            QObject::connect(console->pSeriesList, &DeviceListView::UpdateSearchProgressBar,
                             [&](const QString& countdown, const QString&) {
                                 if (!countdowns.contains(countdown)) countdowns << countdown;
                             });
            QObject::connect(console->ui.progressBarScanning, &QProgressBar::valueChanged,
                             [&](int value) { highest = std::max(highest, value); });

            AnswerDialogWithTheSubnet(prompt);
            // Returns once the dialog has been answered, so the checks below see the new settings
            // with the scan just begun.
            console->pSeriesList->SearchSettingsButtonClicked();
            EXPECT_EQ(console->settings.SearchMethod, kSearchRanges);
            EXPECT_EQ(console->settings.FirstIpAddress1, "10.99.0.1");
            EXPECT_EQ(console->searchOwner.load(), console->pSeriesList);
            EXPECT_EQ(console->ui.progressBarScanning->maximum(), 254);
            EXPECT_FALSE(console->ui.widgetScanningControls->isHidden());

            // The row moves on the main window while the scan runs.
            ASSERT_TRUE(ProcessEventsUntil([&] { return console->ui.progressBarScanning->value() > 10; }));
            EXPECT_FALSE(console->ui.labelScanningCountDown->text().isEmpty());
            ASSERT_TRUE(ProcessEventsUntil([&] { return console->searchOwner.load() == nullptr; }, 60000));
            // The peak is kept by the observer, so it doesn't depend on what the bar shows after
            // the scan.
            EXPECT_EQ(highest, 254);
            ASSERT_FALSE(countdowns.isEmpty());
            EXPECT_EQ(countdowns.first(), "[00:00:05]");
            // From 5 seconds down to 0 there are six possible texts; asking for four tolerates two
            // skipped on a slow host.
            EXPECT_GE(countdowns.size(), 4) << countdowns.join(' ').toStdString();
            EXPECT_EQ(countdowns.last(), "[00:00:00]");

            // Both simulated devices are listed by the new scan.
            ASSERT_TRUE(ProcessEventsUntil([&] { return console->pSeriesList->Tree()->topLevelItemCount() == 2; }));
            console->close();
        },
        {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + std::to_string(kDisplay)});
    // Assertions in the window's run fail in the child process, and the parent learns of them
    // through this status.
    EXPECT_EQ(status, 0);
}

}  // namespace
