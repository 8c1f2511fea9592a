/*
 * Derives a station id in two steps: a decimal number is read from the serial without leaving its
 * fixed-size array, then it is joined with the head's low two bits or replaced by the clock.
 */
#include "station_number.h"

#include <cctype>

namespace {

uint32_t leading_number(const uint8_t* begin, const uint8_t* end) {
    uint64_t number = 0;
    for (int digits = 0; begin < end && digits < 10 && isdigit(*begin); ++begin, ++digits) {
        number = number * 10 + (*begin - '0');
    }
    return static_cast<uint32_t>(number);
}

}  // namespace

uint32_t StationNumberOfSerial(const uint8_t (&serial)[linkwire::kSerialSize]) {
    const uint8_t* end = serial + linkwire::kSerialSize;
    if (isdigit(serial[0])) return leading_number(serial, end);
    const uint8_t* at = serial;
    while (at < end && !isspace(*at)) ++at;
    if (at == end) return 0;
    while (at < end && isspace(*at)) ++at;
    return leading_number(at, end);
}

uint32_t NetworkStationId(const linkwire::ClientDescriptor& descriptor, time_t now) {
    uint32_t number = StationNumberOfSerial(descriptor.serial);
    if (number == kClockStationNumber) return static_cast<uint32_t>(now) | 1;
    // Serial "0001234" with head 0 gives 1234 << 2 = 4936; head 1 gives 4937.
    return (number << 2) | (descriptor.head & 3);
}
