/*
 * Decodes the raw bytes of performance profile blocks into plain values, and those values into the
 * names, ranges and texts a table can show. Offsets and lengths stored in a block are followed
 * through a bounds-checked reader. List blocks are first copied without their header and then
 * searched record by record; the assignment table and a profile block are decoded straight from
 * the bytes passed in. A field read from a profile block leads to a list key, and that key leads
 * to the named values in the copied value lists. Results own their data, so the source block may
 * go away once a call returns.
 */
#include "console/system_settings/performance_profile_blocks.h"

#include <QCoreApplication>

#include <cstddef>

namespace {

// Little-endian reads that never leave the bytes they were given: callers
// ask Has() first, and a read outside answers 0 all the same.
class Reader {
public:
    explicit Reader(BlockBytes bytes) : bytes_(bytes) {}

    size_t Size() const { return bytes_.size(); }
    // The subtraction cannot wrap, as offset + length could: with 10 bytes, offset 8 and length 4,
    // it compares 4 with 2 and refuses.
    bool Has(size_t offset, size_t length) const { return offset <= bytes_.size() && length <= bytes_.size() - offset; }
    uint8_t U8(size_t offset) const { return Has(offset, 1) ? bytes_[offset] : 0; }
    uint16_t U16(size_t offset) const {
        return Has(offset, 2) ? static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8) : 0;
    }
    uint32_t U32(size_t offset) const {
        if (!Has(offset, 4)) return 0;
        // Each byte is widened first, because a byte of 0x80 or more shifted by 24 as an int would
        // reach the sign bit.
        return static_cast<uint32_t>(bytes_[offset]) | static_cast<uint32_t>(bytes_[offset + 1]) << 8 |
               static_cast<uint32_t>(bytes_[offset + 2]) << 16 | static_cast<uint32_t>(bytes_[offset + 3]) << 24;
    }
    // The bytes from `offset` on, at most `length` of them.
    Reader Part(size_t offset, size_t length) const {
        if (offset > bytes_.size()) return Reader({});
        // Shortens silently when fewer bytes remain, so a caller that needs the full length has to
        // ask Has() beforehand.
        return Reader(bytes_.subspan(offset, std::min(length, bytes_.size() - offset)));
    }
    // UTF-16 units from `offset` up to a 0 unit, within `max_bytes` and the
    // bytes given.
    QString Text(size_t offset, size_t max_bytes = SIZE_MAX) const {
        QString text;
        // `at - offset` counts the bytes already used, so an odd limit drops its last byte: 5
        // allows two units.
        for (size_t at = offset; at - offset + 2 <= max_bytes && Has(at, 2); at += 2) {
            const uint16_t unit = U16(at);
            if (unit == 0) break;
            text.append(QChar(unit));
        }
        return text;
    }

private:
    BlockBytes bytes_;
};

constexpr size_t kListHeaderSize = 12;
constexpr size_t kAssignmentEntrySize = 12;
constexpr size_t kNamedValueHeader = 6;
constexpr size_t kProfileHeaderSize = 28;
constexpr size_t kFieldEntryHeader = 12;

// Free functions have no tr() of their own, so the context is named here.
QString ViewText(const char* text) { return QCoreApplication::translate("SystemSettingsView", text); }

// Named values (profile list records, value list values) from the start of
// `bytes`: each is its 6-byte head and its name, the next at length + 8.
std::vector<NamedValue> ReadNamedValues(const Reader& bytes, size_t first, int count) {
    std::vector<NamedValue> values;
    size_t at = first;
    for (int index = 0; index < count; ++index) {
        if (!bytes.Has(at, kNamedValueHeader)) break;
        const size_t name_bytes = bytes.U16(at + 4);
        if (!bytes.Has(at + kNamedValueHeader, name_bytes)) break;
        // The text may end early at a 0 unit, but the step below still uses the stored length.
        // With 10 name bytes, a record at 0 has its name at 6 to 15 and the next record starts at
        // 18.
        values.push_back({bytes.U32(at), bytes.Text(at + kNamedValueHeader, name_bytes)});
        at += name_bytes + 8;
    }
    return values;
}

// Walks the records of a list copy stepped by their stored size at 6; each
// record is handed over bounded by that size. A size of 0 or a record
// reaching past the copy ends the walk. `visit` returns false to stop.
template <class Visit>
void WalkSizedRecords(const ListCopy& list, Visit visit) {
    const Reader all(list.records);
    size_t at = 0;
    for (int index = 0; index < list.count; ++index) {
        // Eight bytes are enough to reach the size field at 6; the record's own extent is checked
        // once that size is known.
        if (!all.Has(at, 8)) return;
        const size_t size = all.U16(at + 6);
        if (size == 0 || !all.Has(at, size)) return;
        if (!visit(all.Part(at, size))) return;
        at += size;
    }
}

// The first record with the id wins. The reader returned views the bytes of `descriptions`, which
// must outlive it.
std::optional<Reader> FindDescription(const ListCopy& descriptions, uint32_t field_id) {
    std::optional<Reader> found;
    WalkSizedRecords(descriptions, [&](const Reader& record) {
        // A record too short to hold an id is passed over; without the Has() test its id would
        // read as 0 and match a search for 0.
        if (!record.Has(8, 4) || record.U32(8) != field_id) return true;
        found = record;
        return false;
    });
    return found;
}

// Builds the same form of key as ListKeyOf: bytes 4 and 7 give 0x407.
uint32_t KeyOf(const Reader& list) { return static_cast<uint32_t>(list.U8(4)) << 8 | list.U8(5); }

std::vector<NamedValue> ValuesOf(const Reader& list) {
    // A matching list too short for its count and offset yields no values, which FirstValueList
    // still reports as a list found.
    if (!list.Has(8, 4)) return {};
    return ReadNamedValues(list, list.U16(10), list.U16(8));
}

// The bytes of an entry of `kind` that the console reads.
size_t FieldEntrySize(uint8_t kind) {
    switch (kind) {
    case 1: return 16;
    case 2:
    case 4:
    case 5: return 20;
    default: return kFieldEntryHeader;
    }
}

}  // namespace

std::vector<AssignmentEntry> ReadAssignmentTable(BlockBytes block) {
    const Reader bytes(block);
    if (!bytes.Has(0, 14) || bytes.U16(0) != kAssignmentTableMagic) return {};
    const int count = bytes.U16(8);
    // A stored distance of 0 means entries packed 12 bytes apart; a larger one skips the extra
    // bytes after each entry.
    const size_t distance = bytes.U16(12) == 0 ? kAssignmentEntrySize : bytes.U16(12);
    std::vector<AssignmentEntry> entries;
    size_t at = bytes.U16(10);
    for (int index = 0; index < count && bytes.Has(at, kAssignmentEntrySize); ++index, at += distance)
        entries.push_back({static_cast<int32_t>(bytes.U32(at)), static_cast<int32_t>(bytes.U32(at + 4)),
                           static_cast<int32_t>(bytes.U32(at + 8))});
    return entries;
}

ListCopy CopyListBlock(BlockBytes block, uint16_t magic) {
    const Reader bytes(block);
    if (!bytes.Has(0, kListHeaderSize) || bytes.U16(0) != magic) return {};
    const size_t total = bytes.U32(4);
    const int count = bytes.U16(8);
    const size_t first = bytes.U16(10);
    // Together these give first <= total <= block size, which keeps both iterators below valid.
    // The total counts from the block's start: total 40 and first 12 copy 28 bytes.
    if (count == 0 || total < first || total > block.size()) return {};
    ListCopy copy;
    copy.records.assign(block.begin() + static_cast<ptrdiff_t>(first), block.begin() + static_cast<ptrdiff_t>(total));
    copy.count = count;
    return copy;
}

std::vector<NamedValue> ReadProfileList(const ListCopy& list) {
    return ReadNamedValues(Reader(list.records), 0, list.count);
}

QString FieldName(const ListCopy& descriptions, uint32_t field_id) {
    const std::optional<Reader> record = FindDescription(descriptions, field_id);
    if (!record) return {};
    // Offsets count from the record's start, and 0 means no text there. A record too short for the
    // offset field also reads 0 and falls through to the next choice.
    if (const size_t name = record->U16(22); name != 0) return record->Text(name);
    if (const size_t second = record->U16(18); second != 0) return record->Text(second);
    return {};
}

NumberRange FieldRange(const ListCopy& descriptions, uint32_t field_id) {
    const std::optional<Reader> record = FindDescription(descriptions, field_id);
    if (!record || !record->Has(24, 2)) return {};
    const size_t range = record->U16(24);
    if (!record->Has(range, 12)) return {};
    const uint32_t max = record->U32(range + 4);
    const uint32_t min = record->U32(range + 8);
    // Both bounds are taken or neither: 10 and 500 give 10 to 500, while 5 and 5 give the default
    // range. The limit also keeps the bounds within an int for the spin box.
    if (min <= kStoredRangeLimit && max <= kStoredRangeLimit && min < max) return {min, max};
    return {};
}

std::optional<std::vector<NamedValue>> FirstValueList(const ListCopy& lists, uint32_t key) {
    std::optional<std::vector<NamedValue>> found;
    WalkSizedRecords(lists, [&](const Reader& list) {
        if (KeyOf(list) != key) return true;
        found = ValuesOf(list);
        return false;
    });
    return found;
}

std::vector<NamedValue> ValuesOfKey(const ListCopy& lists, uint32_t key) {
    std::vector<NamedValue> values;
    WalkSizedRecords(lists, [&](const Reader& list) {
        // Values are appended as they come, so one that occurs in two lists appears twice.
        if (KeyOf(list) == key)
            for (NamedValue& value : ValuesOf(list)) values.push_back(std::move(value));
        return true;
    });
    return values;
}

std::optional<ProfileBlock> ReadProfileBlock(BlockBytes block) {
    const Reader bytes(block);
    if (!bytes.Has(0, kProfileHeaderSize) || bytes.U16(0) != kProfileBlockMagic) return std::nullopt;
    ProfileBlock profile;
    profile.deletable = (bytes.U8(16) & 1) != 0;
    const int count = bytes.U16(18);
    size_t at = bytes.U16(26);
    // Without a first-entry offset there are no fields, yet the profile is still returned because
    // its deletable flag is known.
    if (at == 0) return profile;
    for (int index = 0; index < count; ++index) {
        if (!bytes.Has(at, kFieldEntryHeader)) break;
        const uint8_t kind = bytes.U8(at);
        // The size needed depends on the kind, so this second check can only follow the one for
        // the header.
        if (!bytes.Has(at, FieldEntrySize(kind))) break;
        ProfileField field;
        field.kind = kind;
        field.listId = bytes.U8(at + 1);
        field.fieldId = bytes.U32(at + 8);
        if (kind == 1) field.value16 = bytes.U16(at + 14);
        if (kind == 2 || kind == 4 || kind == 5) field.value32 = bytes.U32(at + 16);
        profile.fields.push_back(field);
        // Counted from this entry's start, unlike the first offset, which counts from the block's
        // start.
        const size_t distance = bytes.U32(at + 4);
        // A distance of 0 would read the same entry again: it is the last.
        if (distance == 0) break;
        at += distance;
    }
    return profile;
}

uint32_t ListKeyOf(const ProfileField& field) {
    switch (field.kind) {
    // The kind goes in the high byte and the list id in the low one: kind 1 with list 5 gives
    // 0x105.
    case 1: return 0x100u | field.listId;
    case 4:
    case 5: return static_cast<uint32_t>(field.kind) << 8 | field.listId;
    default: return 0;
    }
}

QString ValueText(const ProfileField& field, const ListCopy& lists) {
    const auto name_in_list = [&](uint32_t value) -> std::optional<QString> {
        const std::optional<std::vector<NamedValue>> values = FirstValueList(lists, ListKeyOf(field));
        if (!values) return std::nullopt;
        for (const NamedValue& entry : *values)
            if (entry.value == value) return entry.name;
        return std::nullopt;
    };
    switch (field.kind) {
    case 1:
        // A name from the value list goes before the built-in words, so 0, 1 and 0xFFFF get those
        // only when the list does not name them.
        if (const std::optional<QString> name = name_in_list(field.value16)) return *name;
        if (field.value16 == 0xFFFF) return ViewText("Default");
        if (field.value16 == 0) return ViewText("No");
        if (field.value16 == 1) return ViewText("Yes");
        return {};
    case 2: return QString::number(field.value32);
    case 4:
    // A value its list does not name shows as blank, not as a number.
    case 5: return name_in_list(field.value32).value_or(QString());
    default: return {};
    }
}
