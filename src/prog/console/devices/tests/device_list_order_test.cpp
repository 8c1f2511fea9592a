// What the device lists compute without a page: the natural row order, the
// firmware version comparison and the stored column choice.
#include "clientlib/qt/device_record.h"
#include "console/core/device_columns.h"
#include "console/core/device_version.h"
#include "console/core/natural_less_than.h"
#include "console_test_app.h"

#include <gtest/gtest.h>

#include <QTreeWidget>

namespace {

// These tests check plain functions by tables of inputs and expected results, without devices or
// list pages. The order cases state the answer in both directions, so two false values mean that
// neither text comes first. For the stored column choice, one helper packs ids into bytes and
// another reads back the ids that ended up visible, in column order. Only the tree sort needs an
// application object, which that test sets up itself.
struct OrderCase {
    const char* a;
    const char* b;
    bool a_less;
    bool b_less;
};

TEST(NaturalLessThan, OrdersDigitRunsAsNumbers) {
    // In the first pair the lengths differ, so the digit runs decide and 9 comes before 10, where
    // plain text would put "Device 10" first. "x10" and "x9a" have equal length, so '1' against
    // '9' decides.
    const OrderCase cases[] = {
        {"Device 9", "Device 10", true, false},
        {"10.0.0.9", "10.0.0.12", true, false},
        // Equal lengths compare as plain text.
        {"x10", "x9a", true, false},
        {"abc", "abd", true, false},
        {"B", "a", true, false},
        // Blanks around a text do not count.
        {" Device 1", "Device 1", false, false},
        {"Device 1\t", " Device 1", false, false},
        // A prefix comes first.
        {"Dev", "Device", true, false},
        // Runs too long for an int: neither is first.
        {"n99999999999", "n100000000000", false, false},
        // Only one run converts: no order either.
        {"n5", "n100000000000", false, false},
        {"a", "a", false, false},
        {"", "x", true, false},
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(NaturalLessThan(c.a, c.b), c.a_less) << c.a << " < " << c.b;
        EXPECT_EQ(NaturalLessThan(c.b, c.a), c.b_less) << c.b << " < " << c.a;
    }
}

// "a2" < "a10" < "a1b" < "a2": the tree's stable sort still ends and keeps
// every row.
TEST(NaturalLessThan, SortingItsCycleInATreeEnds) {
    // Widgets need the application object, so this must come before the tree is created.
    ConsoleTestApp();
    class Row : public QTreeWidgetItem {
    public:
        using QTreeWidgetItem::QTreeWidgetItem;
        // The tree calls this operator when it sorts, which puts the comparison under test in
        // charge of the row order.
        bool operator<(const QTreeWidgetItem& other) const override { return NaturalLessThan(text(0), other.text(0)); }
    };
    // The cycle comes from mixing two rules: 2 < 10 as numbers, then '0' < 'b' as text because
    // both have three characters, then 1 < 2 as numbers. The asserts stop the test if the cycle no
    // longer exists, as it would then prove nothing.
    ASSERT_TRUE(NaturalLessThan("a2", "a10"));
    ASSERT_TRUE(NaturalLessThan("a10", "a1b"));
    ASSERT_TRUE(NaturalLessThan("a1b", "a2"));

    QTreeWidget tree;
    QStringList texts;
    // Fifty rounds of four texts give 200 rows, with the cycle repeated among ordinary ones.
    for (int copy = 0; copy < 50; ++copy)
        texts << "a2"
              << "a10"
              << "a1b" << QString("b%1").arg(copy);
    for (const QString& text : texts) (new Row(&tree))->setText(0, text);
    tree.sortItems(0, Qt::AscendingOrder);
    tree.sortItems(0, Qt::DescendingOrder);

    QStringList sorted;
    for (int row = 0; row < tree.topLevelItemCount(); ++row) sorted << tree.topLevelItem(row)->text(0);
    // A cycle has no correct order to expect, so both lists are sorted as plain text and compared
    // for content: no row lost and none doubled.
    std::sort(texts.begin(), texts.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, texts);
}

TEST(DeviceVersion, OlderByMajorThenMinorThenPatch) {
    // The last two digits are the patch and the two before them the minor, so 20215 splits into 2,
    // 02 and 15. The major keeps two digits as well: 1234567 gives 23, and the leading 1 is
    // dropped.
    EXPECT_EQ(VersionOfBuild(20215), (DeviceVersion{2, 2, 15}));
    EXPECT_EQ(VersionOfBuild(1234567), (DeviceVersion{23, 45, 67}));
    // The first part that differs decides: 2.3.0 is not older than 2.2.99 although its patch is
    // lower. Equal versions are not older either.
    const struct {
        std::uint32_t build;
        DeviceVersion newest;
        bool older;
    } cases[] = {
        {10302, {2, 0, 0}, true},   {20215, {2, 3, 0}, true},  {20215, {2, 2, 16}, true}, {20215, {2, 2, 15}, false},
        {20300, {2, 2, 99}, false}, {30000, {2, 9, 9}, false}, {10302, {0, 0, 0}, false}, {0, {0, 0, 1}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOlderVersion(VersionOfBuild(c.build), c.newest), c.older)
            << c.build << " against " << c.newest.major << "." << c.newest.minor << "." << c.newest.patch;
}

// Packs each id into four bytes, lowest byte first, so 0x12345 becomes 45 23 01 00.
QByteArray Choice(std::initializer_list<std::uint32_t> ids) {
    QByteArray bytes;
    for (const std::uint32_t id : ids)
        for (int byte = 0; byte < 4; ++byte) bytes.append(static_cast<char>((id >> (8 * byte)) & 0xFF));
    return bytes;
}

// The ids come back in the order of the column list, not in the order they were chosen.
QList<std::uint32_t> Visible(const QList<DeviceListColumn>& columns) {
    QList<std::uint32_t> ids;
    for (const DeviceListColumn& column : columns)
        if (column.visible) ids << column.id;
    return ids;
}

TEST(ColumnChoice, EmptyShowsAllDeviceNameAlwaysUnknownIdsIgnored) {
    const QList<DeviceListColumn> all = ColumnsOfChoice({});
    ASSERT_EQ(all.size(), 19);
    EXPECT_EQ(Visible(all), DeviceListColumnIds());

    // No "Device Name" among the slots, an unknown id, order of no matter.
    EXPECT_EQ(Visible(ColumnsOfChoice(Choice({kColumnMac, 0x12345, kColumnSession}))),
              (QList<std::uint32_t>{kColumnDeviceName, kColumnSession, kColumnMac}));
    // Nothing chosen but zero slots: only the device name.
    EXPECT_EQ(Visible(ColumnsOfChoice(QByteArray(80, '\0'))), QList<std::uint32_t>{kColumnDeviceName});

    // Only the first twenty slots count; a partial slot is no slot.
    QByteArray long_choice = QByteArray(80, '\0') + Choice({kColumnMac});
    // Twenty slots of four bytes fill the 80 zero bytes, so the MAC id is the 21st slot and is
    // ignored.
    EXPECT_EQ(Visible(ColumnsOfChoice(long_choice)), QList<std::uint32_t>{kColumnDeviceName});
    // The two bytes left over after the version id do not fill a slot and add no column.
    EXPECT_EQ(Visible(ColumnsOfChoice(Choice({kColumnVersion}) + QByteArray("\x50\0", 2))),
              (QList<std::uint32_t>{kColumnDeviceName, kColumnVersion}));
}

TEST(DeviceColumnName, PageColumnsAndConnectionFieldsOfAnyProfile) {
    QStringList titles;
    for (const std::uint32_t id : DeviceListColumnIds()) titles << DeviceColumnName(id);
    EXPECT_EQ(titles, (QStringList{"Device Name", "User Name", "Session", "Serial Number", "Device State", "Version",
                                   "Build Number", "Schema ID", "Device ID", "Boot Server", "IP Address", "IP Type",
                                   "Static IP", "Gateway IP", "MAC", "Password", "Connection State", "Computer Name",
                                   "Server IP Address"}));
    EXPECT_EQ(DeviceColumnName(0xE0010), "Profile Name");
    // This id and the next differ only in 0x20000 and give the same title, so that part does not
    // affect the name.
    EXPECT_EQ(DeviceColumnName(0x10000030), "Server IP Addess");
    EXPECT_EQ(DeviceColumnName(0x10020030), "Server IP Addess");
    EXPECT_EQ(DeviceColumnName(0x100200B0), "Video Mode");
    // Ids that match no known column or field, 0 among them, give an empty title.
    EXPECT_EQ(DeviceColumnName(0x10000040), "");
    EXPECT_EQ(DeviceColumnName(0xA0040), "");
    EXPECT_EQ(DeviceColumnName(0), "");
}

}  // namespace
