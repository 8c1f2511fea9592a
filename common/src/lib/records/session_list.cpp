/*
 * Checks the header and first-record offset of a session list before walking its records in fixed
 * steps.
 */
#include "records/session_list.h"

#include <cstring>

#include "records/record_bytes.h"

std::optional<std::vector<SessionRecord>> read_session_list(std::span<const uint8_t> data) {
    if (data.size() < kSessionListHeaderSize) return std::nullopt;
    uint32_t first = 0;
    std::memcpy(&first, data.data() + offsetof(SessionListHeader, header_size), sizeof first);
    // 64-bit sizes: no offset from the peer can wrap.
    const uint64_t length = data.size();
    // The range test must precede the subtraction, which would wrap if first exceeded length. With
    // first 44 and 708 bytes, 664 remain, exactly two records.
    if (first < kSessionListHeaderSize || first > length || (length - first) % kSessionRecordSize != 0) {
        return std::nullopt;
    }
    std::vector<SessionRecord> records;
    for (uint64_t at = first; at + kSessionRecordSize <= length; at += kSessionRecordSize) {
        const std::optional<SessionRecord> record =
            record_from_bytes<SessionRecord>(data.subspan(at, kSessionRecordSize));
        // A zero tag ends the list without an error.
        if (!record || record->tag == 0) break;
        records.push_back(*record);
    }
    return records;
}
