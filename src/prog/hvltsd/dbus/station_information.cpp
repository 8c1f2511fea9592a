/*
 * Fills the fixed-size station record from a session's current id, state, display text and user
 * name, each number stored little-endian at its own offset.
 */
#include "station_information.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "byteorder/little_endian.h"
#include "records/identity.h"
#include "session/session.h"
#include "sys/text_convert.h"

using namespace station_information;
using byteorder::store_le32;

namespace {

constexpr size_t kUserNameField = 32;

// The record knows three states, so whatever is neither started nor authorized becomes
// kStateOther, which also hides the display number.
uint32_t state_code(uint32_t state) {
    if (state == SESSION_STARTED) return kStateStarted;
    if (state == SESSION_AUTHORIZED) return kStateAuthorized;
    return kStateOther;
}

}  // namespace

StationInformation make_station_information(Session& session) {
    // Zeroed first, because nothing below writes bytes 20 to 31 and 100 to 107.
    StationInformation record{};
    const uint32_t station_id = session.StationId();
    const uint32_t state = state_code(session.State());
    // One read of the display text, so the number and "known" agree.
    const std::optional<int32_t> display = display_number_from_text(session.DisplayText());
    const int32_t display_mark = state != kStateOther && display ? *display : -1;

    store_le32(&record[kSizeOffset], kSize);
    store_le32(&record[kStationIdOffset], station_id);
    store_le32(&record[kStateOffset], state);
    store_le32(&record[kDisplayOffset], static_cast<uint32_t>(display_mark));
    // The id is split at its low four bits: 0x23 gives high part 2 and low part 3.
    store_le32(&record[kHighPartOffset], station_id >> 4);
    store_le32(&record[kLowPartOffset], station_id & 0xF);
    char user[kUserNameField] = {};
    const std::string name = session.UserName();
    // A name of 32 bytes or more fills the field and leaves no NUL, hence strnlen below. Each byte
    // becomes two, so 32 bytes just fit the 64 of the record.
    std::memcpy(user, name.data(), std::min(name.size(), sizeof user));
    latin1_to_utf16le(user, strnlen(user, sizeof user), &record[kUserNameOffset], kUserNameBytes);
    store_le32(&record[kStationIdAgainOffset], station_id);
    return record;
}
