#include "console/settings_blocks/z610_settings_block.h"

const SettingsBlockLayout& z610_layout() {
    static const SettingsBlockLayout layout{3 * kConnectionRecordSize, {564, 1508, 2452}, 2176};
    return layout;
}

LoadedSettings read_z610_settings(std::span<const std::uint8_t> block) { return read_settings(block, z610_layout()); }

void write_z610_settings(std::span<std::uint8_t> block, const SettingsForm& form) {
    // The mode words follow the current text even without one (all zero).
    SettingsForm written = form;
    if (!written.video_text) written.video_text = QString();
    write_settings(block, z610_layout(), written, true);
}
