// What the older-device dialogs' tests share: a simulated P420 on this
// process's private loopback, a record of it as discovery and the profile
// queries make it, the data folder's files, and a driver for the modal
// dialogs the overview opens.
#pragma once

#include "clientlib/qt/autologon_lookup.h"
#include "clientlib/qt/data_path.h"
#include "modal_watch.h"
#include "sender_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <optional>

namespace keld_test {

using namespace sender_test;
using ::AnswerNextDialog;

// Any model but the P610 (300) and Z610 (430) is an older P-series device.
constexpr std::uint32_t kP420Model = 420;

inline QString AutoLogonsPath() { return make_data_path(kAutoLogonsFile); }

// The overview's rows: "# title" for a group row, "title: value" for a
// value row.
inline QStringList OverviewRows(const QTreeWidget& tree) {
    QStringList rows;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree.topLevelItem(i);
        rows << (item->type() == 1 ? "# " + item->text(0) : item->text(0) + ": " + item->text(1));
    }
    return rows;
}

// A simulated P420 (device 0 at 127.0.0.2) and the record of it.
class KeldDeviceTest : public SenderHost {
protected:
    void SetUp() override {
        SenderHost::SetUp();
        QFile::remove(AutoLogonsPath());
        QFile::remove(AutoLogonsPath() + ".corrupt");
    }
    void TearDown() override {
        record_.reset();
        simulator_.reset();
        QFile::remove(AutoLogonsPath());
        QFile::remove(AutoLogonsPath() + ".corrupt");
    }

    // Starts the simulator with `device` and makes the record from its
    // answers, profiles included.
    void Start(const devsim::SimDevice& device) {
        devsim::SimulatorConfig config;
        config.devices = {device};
        simulator_ = std::make_unique<devsim::DeviceSimulator>(config);
        record_ = RecordOf(device, 0);
        ASSERT_TRUE(record_->FetchProfiles());
        heard_before_ = HeardBy(*simulator_).size();
    }
    static devsim::SimDevice P420() { return devsim::sim_older(inet_addr(DeviceIp(0).c_str()), 1, kP420Model); }

    // What the device heard since the record was made.
    std::vector<Heard> HeardSince() const {
        std::vector<Heard> heard = HeardBy(*simulator_);
        heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(heard_before_));
        return heard;
    }
    // Types of the requests heard since the record was made.
    std::vector<std::uint16_t> TypesSince() const {
        std::vector<std::uint16_t> types;
        for (const Heard& h : HeardSince()) types.push_back(h.type());
        return types;
    }

    // The warnings shown, in order (the Sender also asks its questions).
    QStringList Warnings() const { return prompt_.Warnings(); }

    ScriptedPrompt prompt_;
    std::unique_ptr<devsim::DeviceSimulator> simulator_;
    RecordPtr record_;
    std::size_t heard_before_ = 0;
};

}  // namespace keld_test
