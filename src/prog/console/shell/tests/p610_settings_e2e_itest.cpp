// The P610 settings dialog end to end, in one sandbox: the main window finds
// an enciphering P610 (block version 2) that hv-devsim simulates behind the
// veth pair; a double click on its row opens the dialog loaded from the
// device, and a changed sleep time reaches the device alone, then the
// record and the row. The device serves a block the dialog writes back as
// it stands, so that any byte the dialog changes besides the sleep word is
// seen.
#include "byteorder/little_endian.h"
#include "clientlib/keld_cipher.h"
#include "clientlib/keld_device_key_mask.h"
#include "clientlib/keld_records.h"
#include "clientlib/keld_requests.h"
#include "clientlib/qt/connection_profile.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/keld_mask_seeds.h"
#include "console/core/console_files.h"
#include "console/core/console_routines.h"
#include "console/core/hv_custom_event.h"
#include "console/devices/device_list_items.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/settings/p610_settings.h"
#include "console/settings_blocks/p610_settings_block.h"
#include "console/settings_blocks/settings_block_fields.h"
#include "console/shell/hv_console.h"
#include "console_itest_host.h"
#include "console_sandbox.h"
#include "console_test_app.h"
#include "modal_watch.h"
#include "page_observers.h"
#include "sim_options.h"
#include "sim_responder.h"
#include "window_texts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <fstream>
#include <sstream>

using namespace console_test;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kDeviceAddress = "10.99.0.2";
// Inside the sandbox, where the simulator and the window both see them.
constexpr const char* kBlockFile = "/tmp/p610-block2";
constexpr const char* kRequestLog = "/tmp/hvdevsim-requests.log";
constexpr std::size_t kSleepAt = 1608;
constexpr const char* kRestartQuestion =
    "New settings were saved successfully!\nPlease restart client device for changes to take effect.\n\n"
    "Do you want to restart the device now?";

// The device as hv-devsim is told it, less the block file, which the test
// makes from it.
std::string DeviceSpec() {
    return std::string("p610@") + kDeviceAddress +
           ",build=10300,name=Front desk,flags=" + std::to_string(kKeldFlagEnciphered);
}

devsim::SimDevice ParsedDevice() {
    std::string error;
    auto options = devsim::parse_sim_options({"--device", DeviceSpec()}, error);
    if (!options) throw std::runtime_error(error);
    return options->config.devices.at(0);
}

// The form-2 block the dialog writes back byte for byte when only the sleep
// time changes: the network words of the device's information, the video
// words of the row its first connection profile selects, its name; bytes
// the dialog does not own patterned.
Bytes ConsoleWrittenBlock(devsim::SimDevice device) {
    Bytes block(kP610BlockV2Size, 0);
    for (std::size_t at : {144u, 1916u, 2068u}) std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(at), 8, 0x5A);
    write_settings_word(block, 132, 1);  // auto-discovered connections
    write_settings_text(block, 276, "ann");
    write_settings_word(block, kSleepAt, 10);
    write_settings_text(block, 1088, QString::fromStdString(device.name));
    write_settings_word(block, 1892, device.address_mode);
    write_settings_word(block, 1896, device.static_address);
    write_settings_word(block, 1904, device.gateway_address);

    const auto replies = devsim::sim_answer(device, keld_build_get_profile(device.identity(), 0), std::nullopt);
    if (replies.size() != 1) throw std::runtime_error("no first connection profile");
    std::optional<KeldProfile> first = KeldProfile::FromReply(replies[0].bytes);
    if (!first) throw std::runtime_error("the first connection profile does not parse");
    const QStringList modes = video_mode_texts(*first);
    const int row = first->GetVideoModeIndex();
    if (row < 0 || row >= modes.size()) throw std::runtime_error("no video row");
    const VideoModeWords mode = parse_video_mode_text(modes[row]);
    write_settings_word(block, 536, static_cast<std::uint32_t>(row));
    write_settings_word(block, 540, 60);  // the first refresh rate of the row
    write_settings_word(block, 936, mode.width);
    write_settings_word(block, 940, mode.height);
    write_settings_word(block, 944, mode.depth);
    return block;
}

// One datagram the simulated device received on its device port.
struct Request {
    Bytes bytes;
    std::uint16_t type() const { return bytes.size() >= 18 ? byteorder::load_le16(bytes.data() + 16) : 0; }
};

// hv-devsim's log so far: "received <length> <source>:<port> -> <local port> <hex>".
std::vector<Request> ReadRequestLog() {
    std::ifstream in(kRequestLog);
    std::vector<Request> requests;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string word, length, source, arrow, hex;
        unsigned port = 0;
        if (!(fields >> word >> length >> source >> arrow >> port >> hex) || word != "received") continue;
        if (port != kKeldDevicePort || hex.size() % 2 != 0) continue;
        Request r;
        for (std::size_t i = 0; i < hex.size(); i += 2)
            r.bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        requests.push_back(std::move(r));
    }
    return requests;
}

std::vector<Request> Since(const std::vector<Request>& all, std::size_t first) {
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
}

std::vector<std::uint16_t> FirstSeenTypes(const std::vector<Request>& requests) {
    std::vector<std::uint16_t> types;
    for (const Request& r : requests)
        if (std::find(types.begin(), types.end(), r.type()) == types.end()) types.push_back(r.type());
    return types;
}

class P610SettingsEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        device_ = ParsedDevice();
        block_ = ConsoleWrittenBlock(device_);
        ASSERT_TRUE(host_.box.WriteFile(kBlockFile, std::string(block_.begin(), block_.end())));
        ASSERT_TRUE(host_.StartDaemon());
        // The simulator's output goes to a file the window's child can read
        // while it runs.
        network_.emplace(host_.box, std::vector<std::string>{kDeviceAddress});
        const std::string command = "exec " + hvtest::Binary("hv-devsim") + " --device '" + DeviceSpec() +
                                    ",block2=" + kBlockFile + "' >" + kRequestLog;
        simulator_ = network_->Spawn({"/bin/sh", "-c", command});
        const bool ready = hvtest::wait_until(
            [&] { return host_.box.ReadFile(kRequestLog).starts_with("ready\n") || simulator_.Wait(0ms).has_value(); },
            20s);
        ASSERT_TRUE(ready && host_.box.ReadFile(kRequestLog).starts_with("ready\n"))
            << "hv-devsim did not start: " << simulator_.Stderr();
        ASSERT_EQ(RunWindow(host_.box, SaveScanOfDeviceNetwork), 0);
    }

    void TearDown() override {
        if (simulator_.HostPid() > 0) {
            simulator_.Signal(SIGTERM);
            simulator_.Wait(10s);
        }
    }

    ConsoleHost host_;
    std::optional<hvtest::DeviceNetwork> network_;
    hvtest::Process simulator_;
    devsim::SimDevice device_;
    Bytes block_;
};

TEST_F(P610SettingsEndToEnd, ASleepChangeFromTheRowsDialogReachesTheDeviceAloneThenTheRecordAndTheRow) {
    const Bytes served = block_;
    const devsim::SimDevice device = device_;
    const int status = RunWindow(host_.box, [&] {
        hvtest::require_private_network();
        ScriptedPrompt prompt;
        auto console = std::make_unique<HvConsole>(nullptr, Qt::WindowFlags{}, 200);
        ASSERT_TRUE(console->Init());
        console->show();
        console->tree->setCurrentItem(console->pSeriesItem);
        QTreeWidget& tree = *console->pSeriesList->Tree();
        const auto live_row = [&]() -> QTreeWidgetItem* {
            for (int i = 0; i < tree.topLevelItemCount(); ++i)
                if (!tree.topLevelItem(i)->isDisabled()) return tree.topLevelItem(i);
            return nullptr;
        };
        ASSERT_TRUE(ProcessEventsUntil([&] { return live_row() != nullptr; }, 30000)) << "the device is not listed";
        ASSERT_TRUE(ProcessEventsUntil([&] { return console->searchOwner.load() == nullptr; }, 60000));
        QTreeWidgetItem* row = live_row();
        KeldDev* record = static_cast<DeviceListItem*>(row)->Record();
        ASSERT_NE(record, nullptr);
        record->AddRef();
        const int device_changed = CommandEventType(ConsoleCommand::kDeviceChanged);
        const ReceivedEvents p_events(console->pSeriesList);
        const std::size_t before_click = ReadRequestLog().size();

        bool opened_for_record = false;
        bool accepted = false;
        std::vector<std::uint16_t> types_when_shown;
        std::size_t before_apply = 0;
        AnswerNextDialog<P610Settings>([&](P610Settings& dialog) {
            const auto heard = ReadRequestLog();
            types_when_shown = FirstSeenTypes(Since(heard, before_click));
            before_apply = heard.size();
            opened_for_record = dialog.Device() == record;
            // Marked stale: only the refresh event 1123 asks for writes the
            // record's name back.
            row->setText(0, "stale");
            prompt.answers = {QMessageBox::No};  // the restart question
            dialog.ui.comboBoxSleepIfIdle->setCurrentIndex(dialog.ui.comboBoxSleepIfIdle->findData(30));
            QTest::mouseClick(dialog.ui.pushButtonApply, Qt::LeftButton);
            accepted = dialog.result() == QDialog::Accepted;
            // A refused Apply leaves the dialog open: closed here, the
            // test fails on what it checks instead of waiting.
            if (!accepted) dialog.reject();
        });
        // On the row's name; a double click is a press, a release and the
        // double-click event.
        const QPoint cell(20, tree.visualItemRect(row).center().y());
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, cell);
        // The list hears of the change through a posted 1123.
        EXPECT_TRUE(ProcessEventsUntil([&] { return p_events.Count(device_changed) > 0; }));
        const QString row_after_apply = row->text(0);
        const int changed_after_apply = p_events.Count(device_changed);

        ASSERT_TRUE(opened_for_record) << "the dialog was not opened for the row's record";
        EXPECT_EQ(types_when_shown, (std::vector<std::uint16_t>{kKeldTypeGetProfile, kKeldTypeInfo, kKeldTypeGetBlock,
                                                                kKeldTypeGetGroupNames, kKeldTypeGetGroupServers,
                                                                kKeldTypeGetServerNames}));
        ASSERT_TRUE(accepted) << "boxes shown: " << prompt.boxes.size()
                              << ", last: " << (prompt.boxes.empty() ? "" : qPrintable(prompt.boxes.back().text));

        // One block sent; deciphered with the device's key it differs from
        // what the device served only in the sleep word.
        std::vector<Request> sets;
        const auto collect_sets = [&] {
            sets.clear();
            for (const Request& r : Since(ReadRequestLog(), before_apply))
                if (r.type() == kKeldTypeSetBlock) sets.push_back(r);
            return !sets.empty();
        };
        ASSERT_TRUE(hvtest::wait_until(collect_sets, 10s));
        ASSERT_EQ(sets.size(), 1u);
        Bytes sent = sets[0].bytes;
        ASSERT_EQ(sent.size(), kKeldBlockForm2Size);
        const auto seeds = keld_mask_seeds();
        ASSERT_TRUE(seeds);
        const KeldDatagram info = devsim::sim_info_reply(device, 0, 0, std::nullopt);
        KeldDeviceCipher(keld_device_key(std::span<const std::uint8_t, kKeldInfoReplySize>(info), *seeds))
            .decipher_data(sent);
        const Bytes block(sent.begin() + kKeldHeaderSize, sent.end());
        ASSERT_EQ(block.size(), served.size());
        for (std::size_t at = 0; at < block.size(); ++at)
            if (at < kSleepAt || at >= kSleepAt + 4) {
                ASSERT_EQ(block[at], served[at]) << "byte " << at;
            }
        EXPECT_EQ(read_settings_word(block, kSleepAt), 30u);

        // No answered: no reset.
        ASSERT_FALSE(prompt.boxes.empty());
        EXPECT_EQ(prompt.boxes.back().text, kRestartQuestion);
        for (const Request& r : Since(ReadRequestLog(), before_apply)) EXPECT_NE(r.type(), kKeldTypeReset);

        // The record holds the block sent, and event 1123 refreshed the row.
        std::uint32_t form = 0;
        const auto held = record->GetP610Block(form);
        EXPECT_EQ(form, 2u);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), held.begin()));
        EXPECT_EQ(changed_after_apply, 1);
        EXPECT_EQ(row_after_apply, record->GetName());
        EXPECT_NE(row_after_apply, "stale");
        record->Release();
        console->close();
        console.reset();
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
