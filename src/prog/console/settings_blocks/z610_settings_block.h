// The Z610 settings block (4244 bytes): three connection records, the
// log-in fields of three stations, and the P610 block's tail 2176 bytes
// further on. No broker and no version.
#pragma once

#include "console/settings_blocks/settings_block_fields.h"

constexpr std::size_t kZ610SettingsBlockSize = 4244;
constexpr int kZ610Stations = 3;

const SettingsBlockLayout& z610_layout();

LoadedSettings read_z610_settings(std::span<const std::uint8_t> block);
// `form` has three stations; every station gets station 1's connection
// record, the chosen mode and the refresh rate 60. The network words are
// not written.
void write_z610_settings(std::span<std::uint8_t> block, const SettingsForm& form);
