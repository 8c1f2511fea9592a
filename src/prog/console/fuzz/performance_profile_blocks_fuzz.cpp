// Any bytes as each of the server's performance-profile blocks, and as the
// records of a cached list with the largest record count: every reader
// stays inside the bytes and what it reads fits in them.
#include "console/system_settings/performance_profile_blocks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const BlockBytes block(data, size);
    // Entries overlap when the stored distance is below their 12 bytes, as
    // the server may say; each still starts at its own place in the bytes.
    if (ReadAssignmentTable(block).size() > size) abort();
    if (const std::optional<ProfileBlock> profile = ReadProfileBlock(block))
        if (profile->fields.size() * 12 > size) abort();

    const ListCopy raw{std::vector<uint8_t>(data, data + size), 0xFFFF};
    for (const ListCopy& list : {CopyListBlock(block, kProfileListMagic), CopyListBlock(block, kFieldDescriptionsMagic),
                                 CopyListBlock(block, kValueListsMagic), raw}) {
        if (list.records.size() > size) abort();
        for (const NamedValue& profile : ReadProfileList(list))
            if (static_cast<size_t>(profile.name.size()) * 2 > size) abort();
        const uint32_t id = size >= 12 ? static_cast<uint32_t>(data[8] | data[9] << 8) : 0;
        FieldName(list, id);
        const NumberRange range = FieldRange(list, id);
        if (range.min >= range.max || range.max > kStoredRangeLimit) abort();
        const uint32_t key = size >= 6 ? static_cast<uint32_t>(data[4] << 8 | data[5]) : 0;
        ValuesOfKey(list, key);
        ValueText({static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key), id, 1, 1}, list);
    }
    return 0;
}
