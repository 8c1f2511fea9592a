// The settings dialog of one P610 device or stored P610 profile, as far
// as the pages that open it use it. Until the dialog is built, one that
// records what it is asked; its requests to the device are the real ones.
#pragma once

#include "console/p610_settings_block.h"
#include "console/settings_block_kinds.h"
#include "console/settings_dialog_standin.h"

class P610Settings : public SettingsDialogStandin {
    Q_OBJECT

public:
    explicit P610Settings(QWidget* parent) : SettingsDialogStandin(parent, p610_block_kind()) {
        form.stations.resize(1);
    }

    // What the form gives on Apply, until the form is built.
    SettingsForm form;
    NetworkWords network;
    BrokerSettings broker;

protected:
    void WriteSettingsBlock(std::span<std::uint8_t> block) override { write_p610_settings(block, form); }
    void WriteSendWords(std::span<std::uint8_t> block, std::uint32_t version) override {
        write_network_words(block, p610_layout(), network);
        if (version >= 2) write_p610_broker(block, broker);
    }
};
