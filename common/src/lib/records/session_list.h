// Reading the reply data of the session list request: the list header, then
// records of kSessionRecordSize bytes without gaps. The data may come from
// any peer, so every offset is checked against the bytes received.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "records/session_record.h"

// The records from the one at the header's first-record offset (u32 at 4)
// up to the first whose tag is 0 or the end of the data. Nothing when the
// list does not add up: no whole header, a first-record offset inside the
// header or past the data, or data after it that is not whole records.
std::optional<std::vector<SessionRecord>> read_session_list(std::span<const uint8_t> data);
