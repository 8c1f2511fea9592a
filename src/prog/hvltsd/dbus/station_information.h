// StationInformationRecord, the 112-byte answer of the StationServer's
// GetStationInformation, as the console reads it.
#pragma once

#include <array>
#include <cstdint>

#include "hvapi/station_api.h"

class Session;

namespace station_information {
constexpr uint32_t kSize = kStationInformationRecordSize;
constexpr uint32_t kSizeOffset = 0;
constexpr uint32_t kStationIdOffset = 4;
constexpr uint32_t kStateOffset = 8;
constexpr uint32_t kDisplayOffset = 12;
constexpr uint32_t kHighPartOffset = 16;
constexpr uint32_t kLowPartOffset = 32;
constexpr uint32_t kUserNameOffset = 36;
constexpr uint32_t kUserNameBytes = 64;
constexpr uint32_t kStationIdAgainOffset = 108;

constexpr uint32_t kStateStarted = 3;
constexpr uint32_t kStateAuthorized = 2;
constexpr uint32_t kStateOther = 5;
}  // namespace station_information

using StationInformation = std::array<uint8_t, station_information::kSize>;

// The record of `session` as it is now. The display number at 12 is given
// for a started or authorized session with a known display, else -1.
StationInformation make_station_information(Session& session);
