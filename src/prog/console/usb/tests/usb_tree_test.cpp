// The USB device tree over a fake sysfs tree: its shape, the texts of each
// node, the class table, and loading and saving the assignment file.
#include "build_tree.h"
#include "console/usb/usb_class_table.h"
#include "console/usb/usb_tree_item.h"
#include "console_test_app.h"
#include "usb_fixture.h"

#include <QStringList>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Index 10, the last of a node's texts, holds its assignment code, compared here as a string.
constexpr int kStation = UsbColumnIndex(UsbColumn::kStation);

// The fake sysfs tree and the assignment file both lie under dir_, so the tests can write, load
// and save codes without touching the host's /sys.
class UsbTreeTest : public ::testing::Test {
protected:
    UsbTreeTest() {
        ConsoleTestApp();
        add_usb_fixture_tree(dir_.Path());
        files_.root = dir_.Path();
        files_.conf = dir_.File("usb.conf");
    }

    // Loads the codes that files_.conf holds at this moment, so a test that needs assignments has
    // to write the file before calling this.
    std::unique_ptr<UsbTreeItem> Build() const {
        auto root = std::make_unique<UsbTreeItem>(QString(), nullptr, QString::fromStdString(dir_.Path()));
        root->LoadAssignments(files_);
        return root;
    }

    static QStringList Names(const UsbTreeItem* node) {
        QStringList names;
        for (int row = 0; row < node->ChildCount(); ++row) names << node->Child(row)->Data(0).toString();
        return names;
    }

    // The node at `path` below the root, by its names; null when missing.
    static const UsbTreeItem* Find(const UsbTreeItem* node, const QStringList& path) {
        // Goes down one level per name, so {"usb2", "2-1"} visits usb2 and then 2-1; an empty path
        // gives back `node` itself.
        for (const QString& name : path) {
            const int row = Names(node).indexOf(name);
            if (row < 0) return nullptr;
            node = node->Child(row);
        }
        return node;
    }

    static QString Code(const UsbTreeItem* node) { return node->Data(kStation).toString(); }

    // Every code in the subtree below `node`.
    static QStringList CodesBelow(const UsbTreeItem* node) {
        QStringList codes;
        for (int row = 0; row < node->ChildCount(); ++row) {
            // A parent's code comes before those of its children, and the code of the starting
            // `node` is left out.
            codes << Code(node->Child(row)) << CodesBelow(node->Child(row));
        }
        return codes;
    }

    TempDir dir_;
    UsbConfFiles files_;
};

TEST_F(UsbTreeTest, ListsHubsPortsAndInterfacesInSysfsOrder) {
    const auto root = Build();
    EXPECT_FALSE(root->Data(0).isValid());
    EXPECT_EQ(root->Info(), nullptr);
    // The order is that of text, not of bus numbers: usb10 comes before usb2 because "1" sorts
    // before "2".
    EXPECT_EQ(Names(root.get()), (QStringList{"usb1", "usb10", "usb2"}));

    const UsbTreeItem* hub = Find(root.get(), {"usb2", "2-1"});
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(Names(hub), (QStringList{"2-1.1", "2-1.2", "2-1.3", "2-1.4"}));
    // Rows 0, 2 and 3 are 2-1.1, 2-1.3 and 2-1.4. An empty port keeps its place in the list, so
    // that it can be assigned before something is plugged in.
    for (int row : {0, 2, 3}) {
        SCOPED_TRACE(row);
        const UsbDeviceInfo* port = hub->Child(row)->Info();
        EXPECT_EQ(port->Value(1), "-1");
        EXPECT_EQ(port->Value(2), "Not connected");
        for (int column = 3; column <= 9; ++column) EXPECT_EQ(port->Value(column), "") << column;
        EXPECT_EQ(port->Value(kStation), "0");
        EXPECT_EQ(hub->Child(row)->ChildCount(), 0);
    }

    // A class "00" device: its interfaces, then no ports (no port count).
    const UsbTreeItem* stick = hub->Child(1);
    // Eleven texts in UsbColumn order: the empty eighth is maxchild, and the final "0" is the
    // starting code, which no attribute supplies.
    EXPECT_EQ(stick->Info()->Values(),
              (QStringList{"2-1.2", "00", "Flash Disk", "Acme", "2.00", "480", "100mA", "", "2", "2", "0"}));
    EXPECT_EQ(stick->Info()->Path(), kUsbStickPath);
    EXPECT_EQ(Names(stick), (QStringList{"2-1.2:1.0", "2-1.2:1.1"}));
    EXPECT_EQ(stick->Child(0)->Info()->Value(1), "08");
    EXPECT_EQ(stick->Child(1)->Info()->Value(1), "03");
    EXPECT_EQ(stick->Child(1)->ChildCount(), 0);
    EXPECT_EQ(stick->Child(1)->Row(), 1);
    EXPECT_EQ(stick->Child(1)->Parent(), stick);
    // USBModel::index relies on null for a row out of range on either side, as it does not check
    // the row itself.
    EXPECT_EQ(stick->Child(2), nullptr);
    EXPECT_EQ(stick->Child(-1), nullptr);

    // Configuration 2 is active: the configuration-1 interface is missing.
    const UsbTreeItem* reader = Find(root.get(), {"usb1", "1-1"});
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(Names(reader), QStringList{"1-1:1.0"});
    // With no directory behind it the interface gets class "-1", yet its path keeps the logical
    // form, without the temporary folder in front.
    EXPECT_EQ(reader->Child(0)->Info()->Value(1), "-1");
    EXPECT_EQ(reader->Child(0)->Info()->Path(), "/sys/bus/usb/devices/usb1/1-1/1-1:1.0");
    EXPECT_EQ(Names(Find(root.get(), {"usb1"})), (QStringList{"1-1", "1-2"}));
    EXPECT_EQ(Find(root.get(), {"usb10"})->ChildCount(), 0);
}

TEST_F(UsbTreeTest, NoBusFolderGivesNoHubs) {
    const UsbTreeItem root(QString(), nullptr, QString::fromStdString(dir_.File("elsewhere")));
    EXPECT_EQ(root.ChildCount(), 0);
}

TEST_F(UsbTreeTest, NestedAssignmentLoadsTheUpperNodeAndSavesOnlyIt) {
    // The hub and the stick below it both get a line; the upper one has to win, 17 over 5.
    write_text(files_.conf,
               std::string(kUsbHubPath) + " 17 " + kUsb2Serial + "\n" + kUsbStickPath + " 5 " + kUsb2Serial + "\n");
    const auto root = Build();
    const UsbTreeItem* hub = Find(root.get(), {"usb2", "2-1"});
    EXPECT_EQ(Code(hub), "17");
    const QStringList below = CodesBelow(hub);
    // Four ports and the stick's two interfaces make six. Without this check the next comparison
    // would also pass on an empty list.
    EXPECT_EQ(below.size(), 6);
    EXPECT_EQ(below.count("-1"), below.size()) << below.join(",").toStdString();
    EXPECT_EQ(Code(Find(root.get(), {"usb1", "1-1"})), "0");

    UsbConfWriter writer(files_);
    // Nodes at "-1" give the writer no line, so the stick's 5 is gone from the file after the
    // commit.
    EXPECT_TRUE(root->SaveAssignments(writer));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(read_text(files_.conf), std::string(kUsbHubPath) + " 17 " + kUsb2Serial + "\n");
}

TEST_F(UsbTreeTest, EmptyPortIsAssignedAndSaved) {
    auto root = Build();
    // Row 2 is the empty port 2-1.3. Child gives a node that can be changed even through the const
    // pointer from Find.
    UsbTreeItem* port = Find(root.get(), {"usb2", "2-1"})->Child(2);
    ASSERT_EQ(port->Info()->Value(1), "-1");
    EXPECT_TRUE(port->SetCode("-3", true));
    // The root has no texts to hold a code, so it refuses one; the single line expected in the
    // file below shows that nothing else was assigned.
    EXPECT_FALSE(root->SetCode("-3", true));
    UsbConfWriter writer(files_);
    EXPECT_TRUE(root->SaveAssignments(writer));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(read_text(files_.conf), std::string(kUsbHubPath) + "/2-1.3 -3 " + kUsb2Serial + "\n");
    // Read back, the port keeps its code with nothing plugged in.
    EXPECT_EQ(Code(Find(Build().get(), {"usb2", "2-1", "2-1.3"})), "-3");
}

TEST_F(UsbTreeTest, NothingAssignedLeavesNoFile) {
    // The fixture tree has no such device, so this line matches no node and must not survive the
    // save.
    write_text(files_.conf, "/sys/bus/usb/devices/usb9/9-1 4 gone\n");
    const auto root = Build();
    EXPECT_EQ(CodesBelow(root.get()).count("0"), CodesBelow(root.get()).size());
    UsbConfWriter writer(files_);
    EXPECT_TRUE(root->SaveAssignments(writer));
    ASSERT_TRUE(writer.Commit());
    // With each code at "0" there is nothing to write, and the commit removes the old file instead
    // of leaving it empty.
    EXPECT_FALSE(std::filesystem::exists(files_.conf));
}

TEST_F(UsbTreeTest, ClassTableNamesKnownCodesOnly) {
    // The added slash is required: the table puts the file name directly after the folder.
    const UsbClassTable table(QString::fromStdString(hvtest::BuildTreePath(HV_CONSOLE_IMAGE_DIR "/")));
    struct Case {
        const char* code;
        const char* name;
    };
    // Lookup is by exact text, so "0B" misses although "0b" is listed.
    const Case cases[] = {{"00", "Device"},  {"03", "HID"},        {"08", "Mass Storage"},
                          {"09", "USB Hub"}, {"0b", "Smart Card"}, {"e0", "Wireless"},
                          {"ff", ""},        {"ef", ""},           {"-1", ""},
                          {"0B", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(table.Name(c.code), c.name);
        // An icon must exist exactly where a name does, so a listed picture missing from the
        // build's folder fails here too.
        EXPECT_EQ(table.Icon(c.code).isNull(), QString(c.name).isEmpty());
    }
    // An icon is its installed file: from a folder without them there is none.
    EXPECT_TRUE(UsbClassTable(QString::fromStdString(dir_.Path() + "/")).Icon("09").isNull());
}

}  // namespace
