/*
 * Writes device groups to XML and reads them back, checking element order, the signed form of the
 * serials and what missing or malformed elements give.
 */
#include "console/core/device_group.h"
#include "xml_text.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceGroupTest, MembersAreSignedDecimalSerialsInOrderAndReadBackTheSame) {
    QTemporaryDir folder;
    // Serials are unsigned in memory but written as signed 32-bit numbers: 4294967295 becomes -1
    // and 2147483648 becomes -2147483648. Reading wraps them back.
    const struct {
        QList<uint> members;
        QStringList serial_texts;
    } cases[] = {
        {{5, 7}, {"Serial=5", "Serial=7"}},
        {{2147483648u, 4294967295u, 0}, {"Serial=-2147483648", "Serial=-1", "Serial=0"}},
        {{}, {}},
    };
    for (const auto& row : cases) {
        DeviceGroup group;
        group.Name = "Hall 2";
        group.Description = "";
        group.members = row.members;
        const QString text = SavedText(group, "DeviceGroup", folder);
        EXPECT_EQ(RootChildren(text), QStringList({"Name=Hall 2", "Description="}) + row.serial_texts);

        DeviceGroup read;
        // A member set beforehand must vanish, even when the file lists none.
        read.members = {99};
        ReadFromText(read, "DeviceGroup", text, folder);
        EXPECT_EQ(read.Name, group.Name);
        EXPECT_EQ(read.Description, QString());
        EXPECT_EQ(read.members, row.members);
    }
}

TEST(DeviceGroupTest, MissingElementsReadEmptyAndAWordSerialReadsZero) {
    QTemporaryDir folder;
    DeviceGroup group;
    group.Name = "old";
    group.members = {1, 2};
    // The unreadable serial is not skipped: it still adds a member, with the value 0.
    ReadFromText(group, "DeviceGroup", "<DeviceGroup><Serial>12</Serial><Serial>abc</Serial></DeviceGroup>", folder);
    EXPECT_EQ(group.Name, QString());
    EXPECT_EQ(group.Description, QString());
    EXPECT_EQ(group.members, (QList<uint>{12, 0}));
}

}  // namespace
