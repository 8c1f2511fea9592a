// Who a network device is to the session list: its station number, read
// from the serial number of its client descriptor, and the station id that
// keys the station's SysV objects and names its session ("P-%d").
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>

#include "linkwire/client_descriptor.h"

// A serial with this number gets its station id from the clock.
constexpr uint32_t kClockStationNumber = 13000000;
// Station numbers above this are refused: their ids would not fit the
// signed station id fields, and larger serials would collide on one id.
constexpr uint64_t kMaxStationNumber = 0x1FFFFFFF;
constexpr size_t kMaxSerialDigits = 10;

using SerialBytes = std::span<const uint8_t, linkwire::kSerialSize>;

// The number formed by the leading decimal digits (at most ten); 0 when the
// serial does not begin with a digit.
uint64_t LeadingSerialNumber(SerialBytes serial);
// The station number: the leading number, or for a serial that does not
// begin with a digit, the digits after its first run of white space; 0 when
// there are none.
uint64_t StationNumberOfSerial(SerialBytes serial);

struct StationIdentity {
    uint32_t number;
    uint32_t id;
};

// (station number << 2) | (head & 3), or the clock's seconds | 1 for the
// clock station number. Nothing when the number is too large or the id
// would be 0 (SysV's private key, and "no terminal" on the bus).
std::optional<StationIdentity> NetworkStationIdentity(SerialBytes serial, uint32_t head, time_t now);
