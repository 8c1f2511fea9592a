// Builds the server's performance-profile blocks byte by byte, from the
// published layouts (not from the readers' code), for the reader tests and
// the stand-in server.
#pragma once

#include "console/system_settings/performance_profile_blocks.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace profile_blocks {

using Bytes = std::vector<uint8_t>;

inline void PutAt(Bytes& bytes, size_t offset, uint32_t value, int width) {
    if (bytes.size() < offset + width) bytes.resize(offset + width);
    for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void Put16(Bytes& bytes, size_t offset, uint32_t value) { PutAt(bytes, offset, value, 2); }
inline void Put32(Bytes& bytes, size_t offset, uint32_t value) { PutAt(bytes, offset, value, 4); }

// UTF-16 units with the 0 terminator.
inline Bytes Utf16(const QString& text) {
    Bytes bytes;
    for (QChar c : text) {
        bytes.push_back(static_cast<uint8_t>(c.unicode()));
        bytes.push_back(static_cast<uint8_t>(c.unicode() >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

inline void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// A profile list record or a value: u32 value, u16 name length (bytes, no
// terminator), the name with its terminator.
inline Bytes NamedRecord(uint32_t value, const QString& name) {
    Bytes bytes;
    Put32(bytes, 0, value);
    Put16(bytes, 4, static_cast<uint32_t>(name.size() * 2));
    Append(bytes, Utf16(name));
    return bytes;
}

// A list block: the 12-byte header (magic, total, count, first offset)
// and the records. `header_size` moves the first record.
inline Bytes ListBlock(uint16_t magic, const std::vector<Bytes>& records, size_t header_size = 12) {
    Bytes bytes(header_size, 0);
    Put16(bytes, 0, magic);
    for (const Bytes& record : records) Append(bytes, record);
    Put32(bytes, 4, static_cast<uint32_t>(bytes.size()));
    Put16(bytes, 8, static_cast<uint32_t>(records.size()));
    Put16(bytes, 10, static_cast<uint32_t>(header_size));
    return bytes;
}

inline Bytes ProfileListBlock(const std::vector<NamedValue>& profiles) {
    std::vector<Bytes> records;
    for (const NamedValue& profile : profiles) records.push_back(NamedRecord(profile.value, profile.name));
    return ListBlock(kProfileListMagic, records);
}

// The assignment table: header of 16 bytes, entries `distance` apart
// (stored as `stored_distance`, 0 meaning 12).
inline Bytes AssignmentTableBlock(const std::vector<AssignmentEntry>& entries, uint16_t stored_distance = 0) {
    const size_t first = 16;
    const size_t step = stored_distance == 0 ? 12 : stored_distance;
    Bytes bytes(first, 0);
    Put16(bytes, 0, kAssignmentTableMagic);
    Put16(bytes, 8, static_cast<uint32_t>(entries.size()));
    Put16(bytes, 10, first);
    Put16(bytes, 12, stored_distance);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = first + i * step;
        Put32(bytes, at, static_cast<uint32_t>(entries[i].networkKind));
        Put32(bytes, at + 4, static_cast<uint32_t>(entries[i].deviceClass));
        Put32(bytes, at + 8, static_cast<uint32_t>(entries[i].profileId));
        // Bytes between entries that the console skips.
        for (size_t pad = 12; pad < step; ++pad) PutAt(bytes, at + pad, 0xEE, 1);
    }
    bytes.resize(std::max(bytes.size(), first + entries.size() * step));
    Put32(bytes, 4, static_cast<uint32_t>(bytes.size()));
    return bytes;
}

struct Description {
    uint32_t fieldId = 0;
    std::optional<QString> name;                         // at the offset stored at 22
    std::optional<QString> secondName;                   // at the offset stored at 18
    std::optional<std::pair<uint32_t, uint32_t>> range;  // min, max
};

// A field description record: size at 6, id at 8, name offsets at 18 and
// 22, range offset at 24; the range record and the texts follow.
inline Bytes DescriptionRecord(const Description& description) {
    Bytes bytes(28, 0);
    Put32(bytes, 8, description.fieldId);
    if (description.range) {
        Put16(bytes, 24, static_cast<uint32_t>(bytes.size()));
        const size_t at = bytes.size();
        Put32(bytes, at + 4, description.range->second);
        Put32(bytes, at + 8, description.range->first);
    }
    if (description.secondName) {
        Put16(bytes, 18, static_cast<uint32_t>(bytes.size()));
        Append(bytes, Utf16(*description.secondName));
    }
    if (description.name) {
        Put16(bytes, 22, static_cast<uint32_t>(bytes.size()));
        Append(bytes, Utf16(*description.name));
    }
    Put16(bytes, 6, static_cast<uint32_t>(bytes.size()));
    return bytes;
}

inline Bytes DescriptionsBlock(const std::vector<Description>& descriptions) {
    std::vector<Bytes> records;
    for (const Description& description : descriptions) records.push_back(DescriptionRecord(description));
    return ListBlock(kFieldDescriptionsMagic, records);
}

struct ValueListSpec {
    uint8_t kind = 0;
    uint8_t listId = 0;
    std::vector<NamedValue> values;
};

// A value list record: kind at 4, list id at 5, size at 6, value count at
// 8, first value offset (12) at 10, then the values.
inline Bytes ValueListRecord(const ValueListSpec& list) {
    Bytes bytes(12, 0);
    bytes[4] = list.kind;
    bytes[5] = list.listId;
    Put16(bytes, 8, static_cast<uint32_t>(list.values.size()));
    Put16(bytes, 10, 12);
    for (const NamedValue& value : list.values) Append(bytes, NamedRecord(value.value, value.name));
    Put16(bytes, 6, static_cast<uint32_t>(bytes.size()));
    return bytes;
}

inline Bytes ValueListsBlock(const std::vector<ValueListSpec>& lists) {
    std::vector<Bytes> records;
    for (const ValueListSpec& list : lists) records.push_back(ValueListRecord(list));
    return ListBlock(kValueListsMagic, records);
}

struct FieldSpec {
    uint8_t kind = 0;
    uint8_t listId = 0;
    uint32_t fieldId = 0;
    uint32_t value = 0;  // at 14 (16 bits) for kind 1, at 16 otherwise
};

// A profile block: header of 28 bytes (magic, flags at 16, count at 18,
// first offset at 26), entries of 20 bytes with their distance at 4.
inline Bytes ProfileBlockBytes(const std::vector<FieldSpec>& fields, bool deletable = true) {
    Bytes bytes(28, 0);
    Put16(bytes, 0, kProfileBlockMagic);
    bytes[16] = deletable ? 1 : 0;
    Put16(bytes, 18, static_cast<uint32_t>(fields.size()));
    Put16(bytes, 26, fields.empty() ? 0 : 28);
    for (const FieldSpec& field : fields) {
        const size_t at = bytes.size();
        bytes.resize(at + 20, 0);
        bytes[at] = field.kind;
        bytes[at + 1] = field.listId;
        Put32(bytes, at + 4, 20);
        Put32(bytes, at + 8, field.fieldId);
        if (field.kind == 1)
            Put16(bytes, at + 14, field.value);
        else
            Put32(bytes, at + 16, field.value);
    }
    return bytes;
}

}  // namespace profile_blocks
