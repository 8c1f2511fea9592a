/*
 * Turns the text of a device's serial into a station number and that number into an id. One digit
 * scanner serves both serial lookups; the station lookup also skips a leading word that is not a
 * number.
 */
#include "link/handshake/station_identity.h"

namespace {

bool is_digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }
bool is_space(uint8_t byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// Leading zeros use up the ten-digit cap, so "000000000123" gives 1. Ten digits can exceed 32
// bits, hence the 64-bit result.
uint64_t digits_from(SerialBytes serial, size_t start) {
    uint64_t number = 0;
    for (size_t i = start; i < serial.size() && i < start + kMaxSerialDigits && is_digit(serial[i]); ++i)
        number = number * 10 + (serial[i] - '0');
    return number;
}

}  // namespace

uint64_t LeadingSerialNumber(SerialBytes serial) { return digits_from(serial, 0); }

uint64_t StationNumberOfSerial(SerialBytes serial) {
    if (is_digit(serial[0])) return digits_from(serial, 0);
    size_t i = 0;
    while (i < serial.size() && !is_space(serial[i])) ++i;
    if (i == serial.size()) return 0;
    while (i < serial.size() && is_space(serial[i])) ++i;
    return digits_from(serial, i);
}

std::optional<StationIdentity> NetworkStationIdentity(SerialBytes serial, uint32_t head, time_t now) {
    const uint64_t number = StationNumberOfSerial(serial);
    if (number > kMaxStationNumber) return std::nullopt;
    const uint32_t id = number == kClockStationNumber ? static_cast<uint32_t>(now) | 1u
                                                      : static_cast<uint32_t>(number << 2) | (head & 3u);
    // Reached only for number 0 with both low bits of the head clear.
    if (id == 0) return std::nullopt;
    return StationIdentity{static_cast<uint32_t>(number), id};
}
