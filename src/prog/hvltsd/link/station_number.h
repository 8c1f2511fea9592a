// The station id of a network device, from the serial number and head
// number of its client descriptor. It keys the station's SysV objects.
#pragma once

#include <cstdint>
#include <ctime>

#include "linkwire/client_descriptor.h"

// A serial with this number gets a station id from the clock.
constexpr uint32_t kClockStationNumber = 13000000;

// The leading digits (at most ten) of the unscrambled serial; for a serial
// that does not begin with a digit, the digits after its first run of white
// space; 0 when there are none.
uint32_t StationNumberOfSerial(const uint8_t (&serial)[linkwire::kSerialSize]);

// (station number << 2) | (head & 3), or the clock's seconds | 1 for the
// clock station number.
uint32_t NetworkStationId(const linkwire::ClientDescriptor& descriptor, time_t now = time(nullptr));
