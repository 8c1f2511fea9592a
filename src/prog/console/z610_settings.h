// The settings dialog of one Z610 device or stored Z610 profile, as far
// as the pages that open it use it. Until the dialog is built, one that
// records what it is asked; its requests to the device are the real ones.
#pragma once

#include "console/settings_block_kinds.h"
#include "console/settings_dialog_standin.h"
#include "console/z610_settings_block.h"

class Z610Settings : public SettingsDialogStandin {
    Q_OBJECT

public:
    explicit Z610Settings(QWidget* parent) : SettingsDialogStandin(parent, z610_block_kind()) {
        form.stations.resize(kZ610Stations);
    }

    // What the form gives on Apply, until the form is built.
    SettingsForm form;
    NetworkWords network;

protected:
    void WriteSettingsBlock(std::span<std::uint8_t> block) override { write_z610_settings(block, form); }
    void WriteSendWords(std::span<std::uint8_t> block, std::uint32_t) override {
        write_network_words(block, z610_layout(), network);
    }
};
