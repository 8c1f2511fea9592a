// The Z610 settings dialog end to end, in one sandbox: Xvfb, the private
// system bus, the real hvltsd and three simulated Z610s (three stations
// each) behind the veth pair, found by an address-range scan. The window
// runs in a child of the test and opens the dialog on a device row as the
// Z-series list does; what the devices received is read from the
// simulator's log.
#include "console/core/console_files.h"
#include "console/core/console_routines.h"
#include "console/core/console_settings.h"
#include "console/devices/device_list_items.h"
#include "console/devices/z_series_device_list_view.h"
#include "console/settings/z610_settings.h"
#include "console/settings_blocks/z610_settings_block.h"
#include "console/shell/hv_console.h"
#include "console_itest_host.h"
#include "console_sandbox.h"
#include "console_test_app.h"
#include "window_texts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QRadioButton>

#include <sys/stat.h>
#include <QLineEdit>
#include <QTreeWidget>

#include <sstream>
#include <string>

using namespace console_test;

namespace {

constexpr int kDisplay = 11;
const std::vector<std::string> kAddresses{"10.99.0.4", "10.99.0.5", "10.99.0.6"};
// The first enciphers its blocks; the third never answers a settings read.
const std::vector<std::string> kDevices{"z610@10.99.0.4,flags=2,name=Hall", "z610@10.99.0.5,name=Office",
                                        "z610@10.99.0.6,name=Mute,fault17=silent"};
constexpr const char* kPlainBlockFile = "/tmp/z610-plain-block";

// The record of a device row's first station, as a double click on the row
// opens the dialog with.
KeldDev* FirstStation(const QTreeWidgetItem& row) {
    return row.childCount() ? static_cast<DeviceListItem*>(row.child(0))->Record() : nullptr;
}

QTreeWidgetItem* DeviceRow(const QTreeWidget& tree, const QString& address) {
    for (int row = 0; row < tree.topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = tree.topLevelItem(row);
        if (FirstStation(*item) && FirstStation(*item)->GetAddressText() == address) return item;
    }
    return nullptr;
}

bool RowShows(const QTreeWidgetItem& row, const QString& text) {
    for (int column = 0; column < row.columnCount(); ++column)
        if (row.text(column) == text) return true;
    return false;
}

std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(Z610SettingsEndToEnd, ARenameOnOneStationReachesItsDeviceAndItsOtherStationsOnly) {
    ConsoleHost host;
    ASSERT_TRUE(host.StartXvfb(kDisplay));
    ASSERT_TRUE(host.StartDaemon());
    host.StartDevices(kAddresses, kDevices);
    ASSERT_EQ(RunWindow(host.box, SaveScanOfDeviceNetwork), 0);

    const int status = RunWindow(host.box, [] {
        hvtest::require_private_network();
        ScriptedPrompt prompt;
        auto console = std::make_unique<HvConsole>(nullptr, Qt::WindowFlags{}, 200);
        ASSERT_TRUE(console->Init());
        console->show();
        const QTreeWidget* tree = console->zSeriesList->Tree();
        // Every device is one row with a child per station.
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                if (tree->topLevelItemCount() != 3) return false;
                for (int row = 0; row < 3; ++row)
                    if (tree->topLevelItem(row)->childCount() != 3) return false;
                return true;
            },
            60000))
            << tree->topLevelItemCount();
        QTreeWidgetItem* hall = DeviceRow(*tree, "10.99.0.4");
        QTreeWidgetItem* office = DeviceRow(*tree, "10.99.0.5");
        QTreeWidgetItem* mute = DeviceRow(*tree, "10.99.0.6");
        ASSERT_TRUE(hall && office && mute);

        // No answer to the settings read: a message and no dialog.
        {
            auto dialog = std::make_unique<Z610Settings>(console->zSeriesList);
            EXPECT_FALSE(dialog->LoadSettings(FirstStation(*mute), nullptr));
            ASSERT_EQ(prompt.boxes.size(), 1u);
            EXPECT_EQ(prompt.boxes[0].kind, BoxKind::kCritical);
            EXPECT_EQ(prompt.boxes[0].text, "Failed to get device settings.");
            EXPECT_FALSE(dialog->isVisible());
        }

        // A rename on the first device's row.
        prompt.boxes.clear();
        KeldDev* record = FirstStation(*hall);
        auto dialog = std::make_unique<Z610Settings>(console->zSeriesList);
        ASSERT_TRUE(dialog->LoadSettings(record, nullptr));
        EXPECT_EQ(dialog->ui.lineEditDeviceName->text(), "Hall");
        // The simulator's block holds patterns, not settings: the fields
        // are put in order first, as an administrator would.
        Ui_Z610Settings& ui = dialog->ui;
        for (const Z610StationWidgets& station : Z610StationsOf(ui)) station.autoLogin->setChecked(false);
        ui.radioButtonManualConnectionOptions->click();
        ui.checkBoxAutoDiscoveredConnections->setChecked(true);
        ui.radioButtonNoPassword->click();
        ui.lineEditFtpUser->setText("fw");
        ui.lineEditFtpPassword->setText("pw");
        ui.lineEditConfirmFtpPassword->setText("pw");
        for (QLineEdit* address : {ui.lineEditNetmask, ui.lineEditDNS1, ui.lineEditDNS2})
            address->setText("255.255.255.0");
        ui.lineEditDeviceName->setText("Reception");
        dialog->OnSomethingEdited("Reception");
        prompt.answers = {QMessageBox::No};  // no restart now
        dialog->OnApply();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        for (const ConsoleBoxRequest& box : prompt.boxes)
            if (box.kind != BoxKind::kQuestion) ADD_FAILURE() << box.text.toStdString();

        // Every station of the device has the name at once, and its row
        // shows it once the list has the posted 1123; the other device
        // keeps its own.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(RowShows(*hall, "Reception"));
        EXPECT_FALSE(RowShows(*office, "Reception"));
        for (int child = 0; child < 3; ++child) {
            EXPECT_EQ(static_cast<DeviceListItem*>(hall->child(child))->Record()->GetName(), "Reception") << child;
            EXPECT_EQ(static_cast<DeviceListItem*>(office->child(child))->Record()->GetName(), "Office") << child;
        }

        // The block the console keeps is what the device deciphered and kept.
        const auto plain = record->GetZ610Block();
        ASSERT_TRUE(record->FetchExtendedConfig());
        const auto kept = record->GetZ610Block();
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), kept.begin()));
        QFile file(kPlainBlockFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(plain.data()), static_cast<qint64>(plain.size()));
        dialog.reset();
        console->close();
    });
    ASSERT_EQ(status, 0);

    // The simulator's log: "received <length> <source>:<port> -> <port> <hex>".
    std::istringstream log(host.StopDevices());
    std::vector<std::vector<std::uint8_t>> settings;
    for (std::string line; std::getline(log, line);) {
        std::istringstream words(line);
        std::string received, length, from, arrow, port, hex;
        if (!(words >> received >> length >> from >> arrow >> port >> hex) || received != "received") continue;
        const std::vector<std::uint8_t> bytes = FromHex(hex);
        if (bytes.size() > 17 && bytes[16] == kKeldTypeSetExtBlock && bytes[17] == 0) settings.push_back(bytes);
    }
    ASSERT_EQ(settings.size(), 1u);
    const std::vector<std::uint8_t>& sent = settings[0];
    ASSERT_EQ(sent.size(), 4284u);
    const std::string plain_text = host.box.ReadFile(kPlainBlockFile);
    ASSERT_EQ(plain_text.size(), kZ610SettingsBlockSize);
    const std::vector<std::uint8_t> plain(plain_text.begin(), plain_text.end());
    std::size_t enciphered = 0;
    for (std::size_t unit = 0; unit < 530; ++unit)
        enciphered += !std::equal(plain.begin() + unit * 8, plain.begin() + unit * 8 + 8, sent.begin() + 40 + unit * 8);
    EXPECT_EQ(enciphered, 530u);
    EXPECT_TRUE(std::equal(plain.end() - 4, plain.end(), sent.end() - 4)) << "the last 4 bytes travel plain";
    for (std::size_t record_at : {kConnectionRecordSize, 2 * kConnectionRecordSize})
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + kConnectionRecordSize, plain.begin() + record_at));
    EXPECT_EQ(read_settings_text(plain, z610_layout().tail_shift + 1088), "Reception");
}

}  // namespace
