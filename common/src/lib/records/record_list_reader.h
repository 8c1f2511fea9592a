// The console's reading of the daemon's lists and texts: only whole records
// that arrived, each with the size field its format gives, and texts up to
// their terminating unit. What another process sent is copied out first and
// checked there.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "records/station_records.h"

// At most `count` records; reading stops at a record whose size field is
// wrong or that did not arrive whole.
std::vector<StationSessionRecord> read_station_session_list(std::span<const uint8_t> bytes, uint32_t count);
std::vector<TerminalInformationRecord> read_terminal_information_list(std::span<const uint8_t> bytes, uint32_t count);

// The UTF-16LE units up to the first zero unit, or all of them; an odd last
// byte is no unit.
std::u16string read_utf16_text(std::span<const uint8_t> bytes);
