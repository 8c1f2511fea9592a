// The blocks in which the server hands out its performance profiles: the
// assignment table, the profile list, the field descriptions, the value
// lists and each profile. They come from outside the console, so every
// reader walks the stored sizes and offsets only while they stay inside the
// block; a block that points outside itself reads as empty or ends early.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Data kinds of GetPerformanceProfileData.
inline constexpr uint32_t kAssignmentTableKind = 0x800000;
inline constexpr uint32_t kProfileKind = 0x400000;
inline constexpr uint32_t kFieldDescriptionsKind = 0x200000;
inline constexpr uint32_t kValueListsKind = 0x100000;

// Magics at offset 0 of each block.
inline constexpr uint16_t kAssignmentTableMagic = 0x78AE;
inline constexpr uint16_t kProfileListMagic = 0x78AD;
inline constexpr uint16_t kFieldDescriptionsMagic = 0x78AC;
inline constexpr uint16_t kValueListsMagic = 0x78AB;
inline constexpr uint16_t kProfileBlockMagic = 0x89AD;

// The id of the "Default profile" entry of the combo boxes.
inline constexpr int32_t kDefaultProfileId = -1;

enum class NetworkKind : int32_t { kAll = 0, kLan = 1, kWiFi = 2, kWan = 3 };
enum class DeviceClass : int32_t { kDefault = 0, kP610 = 1, kP420 = 2, kMellick = 3, kZ610 = 4 };

// The default spin box range of a number field.
inline constexpr uint32_t kDefaultRangeMin = 0;
inline constexpr uint32_t kDefaultRangeMax = 99999;
// A stored range is taken only up to this bound.
inline constexpr uint32_t kStoredRangeLimit = 100000;

using BlockBytes = std::span<const uint8_t>;

struct AssignmentEntry {
    int32_t networkKind = 0;
    int32_t deviceClass = 0;
    int32_t profileId = 0;
    bool operator==(const AssignmentEntry&) const = default;
};

// A profile list record or a value of a value list: a number and its name.
struct NamedValue {
    uint32_t value = 0;
    QString name;
    bool operator==(const NamedValue&) const = default;
};

// One field entry of a profile block.
struct ProfileField {
    uint8_t kind = 0;
    uint8_t listId = 0;
    uint32_t fieldId = 0;
    uint16_t value16 = 0;
    uint32_t value32 = 0;
};

struct ProfileBlock {
    // Flag bit 0: the profile may be deleted.
    bool deletable = false;
    std::vector<ProfileField> fields;
};

// The records of a list block with the header left out, and the block's
// record count.
struct ListCopy {
    std::vector<uint8_t> records;
    int count = 0;
};

struct NumberRange {
    uint32_t min = kDefaultRangeMin;
    uint32_t max = kDefaultRangeMax;
    bool operator==(const NumberRange&) const = default;
};

// The 12 leading bytes of every entry of an assignment table block; empty
// for another magic. Entries past the block's end are not read.
std::vector<AssignmentEntry> ReadAssignmentTable(BlockBytes block);

// The records of a list block of `magic`: empty for another magic, a record
// count of 0, a block shorter than its header, or a total size below the
// first-record offset or beyond the block.
ListCopy CopyListBlock(BlockBytes block, uint16_t magic);

// The profile list records in order, up to the first that does not fit.
std::vector<NamedValue> ReadProfileList(const ListCopy& list);

// The name of a field: the text at the record's offset 22, else at 18, else
// empty; empty when no description has the id.
QString FieldName(const ListCopy& descriptions, uint32_t field_id);

// The spin box range of a number field.
NumberRange FieldRange(const ListCopy& descriptions, uint32_t field_id);

// The values of the first value list with `key`; none when there is none.
std::optional<std::vector<NamedValue>> FirstValueList(const ListCopy& lists, uint32_t key);
// The values of every value list with `key`, in list order.
std::vector<NamedValue> ValuesOfKey(const ListCopy& lists, uint32_t key);

// A profile block; none for another magic or a block shorter than its
// header. Fields that do not fit are left out and end the walk.
std::optional<ProfileBlock> ReadProfileBlock(BlockBytes block);

// The value list key a field's editor offers (0 for kinds without a list).
uint32_t ListKeyOf(const ProfileField& field);
// The value as the field table shows it.
QString ValueText(const ProfileField& field, const ListCopy& lists);
