// The readers of the server's performance-profile blocks over blocks built
// from the published layouts: what they read, the lookups and value texts
// the tab shows, and blocks whose sizes and offsets point outside
// themselves, which read as empty or end early and never read outside.
#include "console/system_settings/performance_profile_blocks.h"
#include "performance_profile_block_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using namespace profile_blocks;

// Distance 0 and distance 12 must give the same entries, since 0 stands for entries that follow
// each other directly. A larger distance moves only the start of the next entry, not the part that
// is read.
TEST(AssignmentTableReader, StepsByTheStoredDistanceWithZeroMeaningTwelve) {
    const std::vector<AssignmentEntry> entries = {{1, 0, 7}, {2, 0, -1}, {3, 4, 9}};
    EXPECT_EQ(ReadAssignmentTable(AssignmentTableBlock(entries, 0)), entries);
    EXPECT_EQ(ReadAssignmentTable(AssignmentTableBlock(entries, 12)), entries);
    // Four filler bytes after every entry are skipped, not read as the next.
    EXPECT_EQ(ReadAssignmentTable(AssignmentTableBlock(entries, 16)), entries);
}

TEST(AssignmentTableReader, WrongMagicTruncationAndOffsetsOutsideReadNoEntryPastTheEnd) {
    const std::vector<AssignmentEntry> entries = {{1, 0, 7}, {2, 0, 8}};
    Bytes block = AssignmentTableBlock(entries);
    Bytes other = block;
    // The magic of another block kind makes the whole block unreadable, although the entries
    // behind it are intact.
    Put16(other, 0, kProfileListMagic);
    EXPECT_TRUE(ReadAssignmentTable(other).empty());

    Bytes cut = block;
    // One byte short, the second entry no longer fits whole. It is dropped rather than read in
    // part, and the first one still counts.
    cut.resize(cut.size() - 1);
    EXPECT_EQ(ReadAssignmentTable(cut), std::vector<AssignmentEntry>{entries[0]});

    Bytes outside = block;
    // The 16-bit value at offset 10 says where the first entry starts. At 0xFFF0 that lies far
    // behind the end of this small block, so nothing is read.
    Put16(outside, 10, 0xFFF0);
    EXPECT_TRUE(ReadAssignmentTable(outside).empty());
    EXPECT_TRUE(ReadAssignmentTable({}).empty());
}

TEST(ProfileListReader, RecordOfFiveCharacterNameIsEighteenBytes) {
    // Written by hand: id 5, "Gamer" (10 bytes) and its terminator, then
    // the second record at 4 + 2 + 10 + 2 = 18.
    Bytes records = {5, 0, 0, 0, 10, 0, 'G', 0, 'a', 0, 'm', 0, 'e', 0, 'r', 0, 0, 0};
    ASSERT_EQ(records.size(), 18u);
    Append(records, NamedRecord(6, "Office"));
    // Both records are passed as one element, so the header counts 1 although the bytes of two are
    // there. Raising the count to 2 by hand below makes the reader step on to "Office", which
    // works only if it takes the first record as exactly 18 bytes.
    const ListCopy copy = CopyListBlock(ListBlock(kProfileListMagic, {records}), kProfileListMagic);
    ASSERT_EQ(copy.count, 1) << "one record by the header";
    const ListCopy two{copy.records, 2};
    EXPECT_EQ(ReadProfileList(two), (std::vector<NamedValue>{{5, "Gamer"}, {6, "Office"}}));
}

TEST(ListBlockCopy, KeepsOnlyTheRecordsAndRefusesBlocksPointingOutside) {
    const Bytes block = ProfileListBlock({{1, "Fast"}, {2, "Slow"}});
    const ListCopy copy = CopyListBlock(block, kProfileListMagic);
    EXPECT_EQ(copy.count, 2);
    // The header takes 12 bytes and is left out of the copy, so record offsets in the copy start
    // at 0.
    EXPECT_EQ(copy.records, Bytes(block.begin() + 12, block.end()));

    // One way to spoil a good block; `name` goes into the failure message, since all rows share
    // the same checks.
    struct Broken {
        const char* name;
        std::function<void(Bytes&)> spoil;
    };
    // Several rows sit right at a limit: a total of 11 is one below the 12 at which the first
    // record starts, a total of size + 1 is one beyond the block, and 11 bytes are one short of
    // the header. Each must be refused as a whole, with count 0 and no records.
    const Broken cases[] = {
        {"other magic", [](Bytes& b) { Put16(b, 0, kValueListsMagic); }},
        {"record count 0", [](Bytes& b) { Put16(b, 8, 0); }},
        {"total below the first record", [](Bytes& b) { Put32(b, 4, 11); }},
        {"total beyond the block", [](Bytes& b) { Put32(b, 4, static_cast<uint32_t>(b.size() + 1)); }},
        {"first record beyond the block", [](Bytes& b) { Put16(b, 10, 0xFFFF); }},
        {"shorter than its header", [](Bytes& b) { b.resize(11); }},
    };
    for (const Broken& row : cases) {
        Bytes spoilt = block;
        row.spoil(spoilt);
        const ListCopy read = CopyListBlock(spoilt, kProfileListMagic);
        EXPECT_EQ(read.count, 0) << row.name;
        EXPECT_TRUE(read.records.empty()) << row.name;
    }
}

TEST(ProfileListReader, NameLengthPastTheEndEndsTheList) {
    Bytes block = ProfileListBlock({{1, "Fast"}, {2, "Slow"}});
    // The header takes 12 bytes. The first record takes 16: 4 for the id, 2 for the length, 8 for
    // "Fast" and 2 for the terminator. Another 4 skip the second record's id, which gives offset
    // 32. The claimed 32767 bytes run far past the end, so the list stops after "Fast".
    Put16(block, 12 + 16 + 4, 0x7FFF);  // the second record's name length
    EXPECT_EQ(ReadProfileList(CopyListBlock(block, kProfileListMagic)), (std::vector<NamedValue>{{1, "Fast"}}));
}

TEST(FieldDescriptions, NameAtTwentyTwoElseEighteenElseEmpty) {
    // The three records carry both texts, only the second text, and neither. The first text wins
    // where it exists, the second stands in for it, and a record with neither reads the same as an
    // id without a record.
    const ListCopy descriptions = CopyListBlock(DescriptionsBlock({
                                                    {10, QString("Colour depth"), QString("Depth"), {}},
                                                    {11, {}, QString("Frame rate"), {}},
                                                    {12, {}, {}, {}},
                                                }),
                                                kFieldDescriptionsMagic);
    EXPECT_EQ(FieldName(descriptions, 10), "Colour depth");
    EXPECT_EQ(FieldName(descriptions, 11), "Frame rate");
    EXPECT_EQ(FieldName(descriptions, 12), "");
    EXPECT_EQ(FieldName(descriptions, 99), "") << "no description";
}

TEST(FieldDescriptions, StoredRangeIsTakenOnlyWhenBelowTheLimitAndOrdered) {
    struct Row {
        std::optional<std::pair<uint32_t, uint32_t>> stored;  // min, max
        NumberRange expected;
    };
    // A stored range is taken only when its minimum is strictly below its maximum, so 95..5 and
    // 7..7 both fall back to 0..99999. At the upper end 0..100000 is still taken and 0..200000 is
    // not. The fallback is therefore not the widest range that can come out.
    const Row rows[] = {
        {{{5, 95}}, {5, 95}},   {{{0, 200000}}, {0, 99999}},  {{{95, 5}}, {0, 99999}},
        {{{7, 7}}, {0, 99999}}, {{{0, 100000}}, {0, 100000}}, {std::nullopt, {0, 99999}},
    };
    for (const Row& row : rows) {
        const ListCopy descriptions =
            CopyListBlock(DescriptionsBlock({{20, QString("Quality"), {}, row.stored}}), kFieldDescriptionsMagic);
        EXPECT_EQ(FieldRange(descriptions, 20), row.expected)
            << (row.stored ? row.stored->first : 0) << ".." << (row.stored ? row.stored->second : 0);
    }
    // With no descriptions at all the fallback is the same as for a field without a stored range.
    EXPECT_EQ(FieldRange({}, 20), (NumberRange{0, 99999}));
}

TEST(FieldDescriptions, RecordSizeZeroEndsTheWalk) {
    Bytes first = DescriptionRecord({30, QString("First"), {}, {}});
    // The 16-bit value at offset 6 is the record's size, by which the walk reaches the next
    // record. With 0 it would stay on the same record, so it has to end there; id 31 is not found
    // although the header counts 2.
    Put16(first, 6, 0);
    const ListCopy descriptions =
        CopyListBlock(ListBlock(kFieldDescriptionsMagic, {first, DescriptionRecord({31, QString("Second"), {}, {}})}),
                      kFieldDescriptionsMagic);
    EXPECT_EQ(descriptions.count, 2);
    EXPECT_EQ(FieldName(descriptions, 31), "");
}

TEST(FieldDescriptions, NameOffsetOutsideTheRecordReadsNothingBeyondIt) {
    Bytes record = DescriptionRecord({40, QString("Inside"), {}, {}});
    // The offset is equal to the record's size, so it points at the first byte of the next record,
    // which is still inside the block. An empty name shows that the record is the bound, not the
    // block.
    Put16(record, 22, static_cast<uint32_t>(record.size()));  // just past the record
    const Bytes block = ListBlock(kFieldDescriptionsMagic, {record, DescriptionRecord({41, QString("Next"), {}, {}})});
    EXPECT_EQ(FieldName(CopyListBlock(block, kFieldDescriptionsMagic), 40), "");
}

// Each list is given as kind, list id and its values. The pair 4, 2 appears twice on purpose:
// ValueText looks only in the first of the two, while ValuesOfKey gathers both.
class ValueTextTest : public ::testing::Test {
protected:
    ListCopy lists = CopyListBlock(ValueListsBlock({
                                       {1, 3, {{0, "Off"}, {1, "On"}, {2, "Auto"}}},
                                       {4, 2, {{16, "16 bit"}, {24, "24 bit"}}},
                                       {4, 2, {{32, "32 bit"}}},
                                       {5, 1, {{7, "Seven"}}},
                                   }),
                                   kValueListsMagic);
};

TEST_F(ValueTextTest, ShowsTheKindsAsTheTableDoes) {
    struct Row {
        ProfileField field;
        QString shown;
    };
    // The columns are kind, list id, field id, 16-bit value and 32-bit value. Kind 1 is shown by
    // its 16-bit value, kinds 2, 4 and 5 by the 32-bit one. Kind 1 falls back to built-in texts
    // for 0, 1 and 0xFFFF when no list names the value; kinds 4 and 5 look in a list, and the rows
    // of kind 4 without a match give an empty text. Kind 2 is printed as an unsigned number.
    const Row rows[] = {
        {{1, 3, 1, 2, 0}, "Auto"},
        {{1, 9, 1, 0xFFFF, 0}, "Default"},
        {{1, 9, 1, 0, 0}, "No"},
        {{1, 9, 1, 1, 0}, "Yes"},
        {{1, 9, 1, 5, 0}, ""},
        // The list exists but lacks the value: the built-in texts.
        {{1, 3, 1, 0xFFFF, 0}, "Default"},
        {{2, 0, 1, 0, 4294967295u}, "4294967295"},
        {{4, 2, 1, 0, 24}, "24 bit"},
        // Only the first list of a key names values.
        {{4, 2, 1, 0, 32}, ""},
        {{4, 2, 1, 0, 99}, ""},
        {{5, 1, 1, 0, 7}, "Seven"},
        {{4, 7, 1, 0, 7}, ""},
        {{3, 1, 1, 0, 7}, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ValueText(row.field, lists), row.shown)
            << "kind " << int(row.field.kind) << " list " << int(row.field.listId);
    // The built-in texts of kind 1 need no lists, so an empty copy must not suppress them.
    EXPECT_EQ(ValueText({1, 3, 1, 0xFFFF, 0}, {}), "Default") << "no value lists at all";
}

TEST_F(ValueTextTest, EditorTakesTheValuesOfEveryListOfTheKey) {
    // The key is the kind times 256 plus the list id, so kind 4 with list 2 gives 0x402. The
    // editor offers 32 from the second list, although ValueText shows nothing for that value.
    EXPECT_EQ(ValuesOfKey(lists, 0x402), (std::vector<NamedValue>{{16, "16 bit"}, {24, "24 bit"}, {32, "32 bit"}}));
    EXPECT_TRUE(ValuesOfKey(lists, 0x103 + 1).empty());
    EXPECT_EQ(ListKeyOf({1, 3, 0, 0, 0}), 0x103u);
    EXPECT_EQ(ListKeyOf({5, 1, 0, 0, 0}), 0x501u);
    // Kind 2 is a plain number without a value list, so its key is 0 even with a list id of 1.
    EXPECT_EQ(ListKeyOf({2, 1, 0, 0, 0}), 0u);
}

TEST(ProfileBlockReader, ReadsFieldsByTheirDistanceAndTheDeleteFlag) {
    // The last argument sets the delete flag. Of the fields, kind 1 is checked in value16 and kind
    // 2 in value32, matching the member by which ValueText shows each kind.
    const Bytes block = ProfileBlockBytes({{1, 3, 10, 0xFFFF}, {2, 0, 20, 123456}, {4, 2, 30, 24}}, true);
    const std::optional<ProfileBlock> profile = ReadProfileBlock(block);
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->deletable);
    ASSERT_EQ(profile->fields.size(), 3u);
    EXPECT_EQ(profile->fields[0].value16, 0xFFFF);
    EXPECT_EQ(profile->fields[1].value32, 123456u);
    EXPECT_EQ(profile->fields[2].fieldId, 30u);
    // A block without fields is still a profile: the reader returns one, with the flag off, rather
    // than none.
    EXPECT_FALSE(ReadProfileBlock(ProfileBlockBytes({}, false))->deletable);
}

// Damage to the fields costs only the fields from that place on, and the profile itself is still
// returned. A wrong magic or an incomplete header gives no profile at all.
TEST(ProfileBlockReader, BrokenBlocksEndEarlyOrReadAsNone) {
    const Bytes block = ProfileBlockBytes({{2, 0, 20, 5}, {2, 0, 21, 6}});
    Bytes cut = block;
    cut.resize(cut.size() - 1);
    EXPECT_EQ(ReadProfileBlock(cut)->fields.size(), 1u);

    Bytes zero_distance = block;
    // The fields start at offset 28, and 4 bytes into the first one is its distance to the next.
    // With 0 the reader would return to the same field, so it must stop after one.
    Put32(zero_distance, 28 + 4, 0);
    EXPECT_EQ(ReadProfileBlock(zero_distance)->fields.size(), 1u);

    Bytes far = block;
    // Added to 28 in 32 bits, this distance would wrap round to 12 and point back into the block.
    // The reader must take it as outside and stop after the first field.
    Put32(far, 28 + 4, 0xFFFFFFF0u);
    EXPECT_EQ(ReadProfileBlock(far)->fields.size(), 1u);

    Bytes first_outside = block;
    // Offset 26 holds the start of the first field. Outside the block it leaves the profile
    // without fields, and the 0 below means that there are none, not that they start at the
    // block's first byte.
    Put16(first_outside, 26, 0xFFFF);
    EXPECT_TRUE(ReadProfileBlock(first_outside)->fields.empty());

    Bytes no_fields = block;
    Put16(no_fields, 26, 0);
    EXPECT_TRUE(ReadProfileBlock(no_fields)->fields.empty());

    Bytes other = block;
    Put16(other, 0, kProfileListMagic);
    EXPECT_FALSE(ReadProfileBlock(other));
    // 27 bytes are one short of the 28 that come before the fields.
    EXPECT_FALSE(ReadProfileBlock(Bytes(block.begin(), block.begin() + 27)));
}

// Valid blocks of every kind, spoilt at random: truncated, bytes changed
// (sizes of 0, offsets past the end, totals below the header), read by
// every reader. A read outside a block fails under AddressSanitizer; the
// checks here bound what may come out of a block of a given length.
TEST(ProfileBlockReaders, RandomlySpoiltBlocksAreReadWithinTheirBounds) {
    const std::vector<Bytes> valid = {
        AssignmentTableBlock({{1, 0, 1}, {2, 0, 2}, {3, 0, 3}}, 16),
        ProfileListBlock({{1, "Fast"}, {2, "Balanced"}, {3, "Slow"}}),
        DescriptionsBlock({{10, QString("Depth"), QString("D"), {{5, 95}}}, {11, {}, QString("Rate"), {}}}),
        ValueListsBlock({{1, 3, {{0, "Off"}, {1, "On"}}}, {4, 2, {{16, "16 bit"}}}}),
        ProfileBlockBytes({{1, 3, 10, 1}, {2, 0, 11, 50}, {4, 2, 12, 16}, {5, 1, 13, 7}}),
    };
    const uint16_t list_magics[] = {kProfileListMagic, kFieldDescriptionsMagic, kValueListsMagic};
    // The seed is fixed, so every run spoils the blocks in the same way and a failure can be
    // repeated.
    std::mt19937 random(20261217);
    for (int round = 0; round < 3000; ++round) {
        Bytes block = valid[random() % valid.size()];
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int change = 0; change < changes; ++change) {
            const size_t at = random() % block.size();
            switch (random() % 4) {
            case 0: block[at] = static_cast<uint8_t>(random()); break;
            case 1: block[at] = 0; break;
            case 2: block[at] = 0xFF; break;
            // At least one byte stays, because the next change takes random() % block.size(),
            // which an empty block would turn into a division by zero.
            default: block.resize(std::max<size_t>(1, at)); break;
            }
        }
        const BlockBytes bytes(block);
        // An entry takes 12 bytes, so a block of 60 bytes can give at most 5. Entries that overlap
        // or lie outside the block would break this bound, and the same goes for the fields below.
        EXPECT_LE(ReadAssignmentTable(bytes).size() * 12, bytes.size());
        if (const std::optional<ProfileBlock> profile = ReadProfileBlock(bytes)) {
            EXPECT_LE(profile->fields.size() * 12, bytes.size());
        }
        // Each block is also tried under the magics of the other list kinds, of which at most one
        // can match, so the refusal is exercised as well as the reading.
        for (uint16_t magic : list_magics) {
            const ListCopy copy = CopyListBlock(bytes, magic);
            EXPECT_LE(copy.records.size(), bytes.size());
            // A name has 2 bytes per UTF-16 unit, so its size doubled cannot exceed the bytes it
            // was read from.
            for (const NamedValue& profile : ReadProfileList(copy))
                EXPECT_LE(static_cast<size_t>(profile.name.size()) * 2, copy.records.size());
            for (uint32_t id : {10u, 11u, 0u}) {
                FieldName(copy, id);
                // Damaged descriptions must still give a range that a number editor can use:
                // limited at the top, with its minimum strictly below its maximum.
                const NumberRange range = FieldRange(copy, id);
                EXPECT_LE(range.max, kStoredRangeLimit);
                EXPECT_LT(range.min, range.max);
            }
            for (uint32_t key : {0x103u, 0x402u, 0u}) ValuesOfKey(copy, key);
        }
        // The bytes walked as the records of any list, with the largest count.
        const ListCopy raw{block, 0xFFFF};
        // This way round CopyListBlock no header check has limited the count, so each walker must
        // stop at the end of the bytes by itself. The results are dropped, since only the memory
        // reads matter here.
        ReadProfileList(raw);
        ValuesOfKey(raw, 0x402);
        ValueText({4, 2, 1, 0, 16}, raw);
        FieldRange(raw, 10);
    }
}

}  // namespace
