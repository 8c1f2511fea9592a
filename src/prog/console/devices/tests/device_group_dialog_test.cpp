// The device group dialog on the offscreen platform with records of
// simulated devices and a scripted prompt.
#include "console/devices/device_group_dialog.h"
#include "clientlib/qt/profile_list.h"
#include "console/core/console_settings.h"
#include "console/core/device_group.h"
#include "console_test_app.h"
#include "sim_records.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <arpa/inet.h>

namespace {

// Texts from top to bottom, disabled entries included, so the order of a list can be compared too.
QStringList Texts(const QListWidget& list) {
    QStringList texts;
    for (int row = 0; row < list.count(); ++row) texts << list.item(row)->text();
    return texts;
}

// The caller owns the group. The tests put it into a group list of the settings and do not delete
// it themselves.
DeviceGroup* NewGroup(const QString& name, QList<uint> members = {}) {
    auto* group = new DeviceGroup;
    group->Name = name;
    group->Description = name + " description";
    group->members = members;
    return group;
}

// Opens the dialog on a fixed set of records. Indices 0 and 1 are the P610s, 2 is the older
// P-series device, and 3 to 5 are the heads of the Z610.
class DeviceGroupDialogTest : public testing::Test {
protected:
    void SetUp() override {
        ConsoleTestApp();
        // Two P610s, one older P-series device and a Z610 with three heads.
        for (unsigned number : {2u, 1u}) Add(devsim::sim_p610(inet_addr("10.0.0.1") + htonl(number), number), 0);
        Add(devsim::sim_older(inet_addr("10.0.0.9"), 9, 200), 0);
        const devsim::SimDevice z = devsim::sim_z610(inet_addr("10.0.1.1"), 5);
        // One record per head, all from the same device, as the dialog would get them from the
        // discovery.
        for (std::uint32_t head : z.heads) Add(z, head);
    }
    // Gives back the one reference held for each record.
    void TearDown() override { release_dev_list(records_); }

    void Add(const devsim::SimDevice& device, std::uint32_t head) { records_ << SimRecord(device, head); }
    uint Serial(int index) const { return records_[index]->GetSerialNumber(); }
    QString Name(int index) const { return records_[index]->GetName(); }

    // A null group opens the dialog for creating, any other for editing. The group is not copied:
    // Apply writes into it, so it must outlive the dialog.
    std::unique_ptr<DeviceGroupDialog> Open(DeviceGroup* group, int family) {
        auto dialog = std::make_unique<DeviceGroupDialog>(nullptr, group, family, &settings_);
        dialog->FillDevices(records_);
        return dialog;
    }

    // Selects every entry with exactly this text. If there is none it does nothing, and a move
    // that follows has no effect.
    static void SelectByText(QListWidget& list, const QString& text) {
        for (QListWidgetItem* item : list.findItems(text, Qt::MatchExactly)) item->setSelected(true);
    }

    QList<KeldDev*> records_;  // one reference each
    HvConsoleSettings settings_;
    ScriptedPrompt prompt_;
};

// The family decides which records are listed, and several records of one device give one entry.
TEST_F(DeviceGroupDialogTest, ListsTheFamilysDevicesOnceEach) {
    auto p = Open(nullptr, kDeviceGroupFamilyP);
    QStringList p_names = {Name(0), Name(1), Name(2)};
    // The dialog sorts its lists by name, so the expected names are sorted as well.
    p_names.sort();
    EXPECT_EQ(Texts(*p->ui.listWidgetAllDevices), p_names);
    EXPECT_TRUE(Texts(*p->ui.listWigdetGroupDevices).isEmpty());
    // A new group can be created at once, whereas Apply waits for a change.
    EXPECT_TRUE(p->actionButton->isEnabled());
    EXPECT_EQ(p->actionButton->text(), "Create");
    // The object name is spelled just like the member, and a search by name depends on that.
    EXPECT_EQ(p->findChild<QListWidget*>("listWigdetGroupDevices"), p->ui.listWigdetGroupDevices);

    // The three head records of the Z610 share one name: one entry.
    auto z = Open(nullptr, kDeviceGroupFamilyZ);
    EXPECT_EQ(Texts(*z->ui.listWidgetAllDevices), QStringList{Name(3)});
    // The entry carries the serial number, which is what ends up in the members of the group; the
    // text is only for display.
    EXPECT_EQ(z->ui.listWidgetAllDevices->item(0)->data(Qt::UserRole).toUInt(), Serial(3));
}

TEST_F(DeviceGroupDialogTest, BlankNameWarnsAndFocusesTheName) {
    auto dialog = Open(nullptr, kDeviceGroupFamilyP);
    dialog->ui.lineEditGroupName->setText("   ");
    // The focus is put elsewhere first, so finding it on the name later proves that the warning
    // moved it.
    dialog->ui.lineEditGroupDescription->setFocus();
    QTest::mouseClick(dialog->actionButton, Qt::LeftButton);
    ASSERT_EQ(prompt_.boxes.size(), 1u);
    EXPECT_EQ(prompt_.boxes[0].kind, BoxKind::kWarning);
    EXPECT_EQ(prompt_.boxes[0].text, "Please, enter name of the group.");
    EXPECT_EQ(dialog->focusWidget(), dialog->ui.lineEditGroupName);
    // Rejected is also the result of a dialog that has not been closed, so this says only that the
    // click did not accept it.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(settings_.deviceGroups.isEmpty());
}

// Each change is tried on a fresh dialog, since a single one would stay enabled after the first
// change.
TEST_F(DeviceGroupDialogTest, ApplyWaitsForAnEditOrAMove) {
    using Change = std::function<void(DeviceGroupDialog&)>;
    const std::vector<std::pair<const char*, Change>> changes = {
        {"name typed", [](DeviceGroupDialog& d) { QTest::keyClicks(d.ui.lineEditGroupName, "x"); }},
        {"description typed", [](DeviceGroupDialog& d) { QTest::keyClicks(d.ui.lineEditGroupDescription, "x"); }},
        {"one moved right",
         [this](DeviceGroupDialog& d) {
             SelectByText(*d.ui.listWidgetAllDevices, Name(2));
             QTest::mouseClick(d.ui.pushButtonRight, Qt::LeftButton);
         }},
        {"all moved left", [](DeviceGroupDialog& d) { QTest::mouseClick(d.ui.pushButtonAllLeft, Qt::LeftButton); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Declared before the dialog, so it is destroyed after the dialog that points to it.
        DeviceGroup group;
        group.Name = "Lab";
        // With device 0 as a member, "all left" has something to move, and device 2 is still on
        // the left for the move to the right.
        group.members = {Serial(0)};
        auto dialog = Open(&group, kDeviceGroupFamilyP);
        EXPECT_EQ(dialog->actionButton->text(), "Apply");
        EXPECT_EQ(dialog->ui.lineEditGroupName->text(), "Lab");
        // Nothing selected: a move changes nothing.
        QTest::mouseClick(dialog->ui.pushButtonRight, Qt::LeftButton);
        // Filling in the stored name when the dialog opens does not count as an edit either.
        EXPECT_FALSE(dialog->actionButton->isEnabled());
        change(*dialog);
        EXPECT_TRUE(dialog->actionButton->isEnabled());
    }
}

// Moves all three devices to the right and the first one back, then compares both lists and the
// stored group.
TEST_F(DeviceGroupDialogTest, MovesKeepBothListsSortedAndBecomeTheMembers) {
    auto dialog = Open(nullptr, kDeviceGroupFamilyP);
    QTest::mouseClick(dialog->ui.pushButtonAllRight, Qt::LeftButton);
    EXPECT_TRUE(Texts(*dialog->ui.listWidgetAllDevices).isEmpty());
    SelectByText(*dialog->ui.listWigdetGroupDevices, Name(0));
    QTest::mouseClick(dialog->ui.pushButtonLeft, Qt::LeftButton);
    EXPECT_EQ(Texts(*dialog->ui.listWidgetAllDevices), QStringList{Name(0)});
    QStringList rest = {Name(1), Name(2)};
    rest.sort();
    EXPECT_EQ(Texts(*dialog->ui.listWigdetGroupDevices), rest);

    dialog->ui.lineEditGroupName->setText("  Lab  ");
    dialog->ui.lineEditGroupDescription->setText(" first floor ");
    QTest::mouseClick(dialog->actionButton, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The name is trimmed, "  Lab  " becoming "Lab", while the description below keeps its spaces.
    EXPECT_EQ(dialog->GroupName(), "Lab");
    ASSERT_EQ(settings_.deviceGroups.size(), 1);
    const DeviceGroup& stored = *settings_.deviceGroups[0];
    EXPECT_EQ(stored.Name, "Lab");
    EXPECT_EQ(stored.Description, " first floor ");
    // Members follow the sorted order of the right-hand list and not the order of the records, so
    // the serial numbers are gathered by going through the sorted names.
    QList<uint> expected;
    for (const QString& name : rest) expected << (name == Name(1) ? Serial(1) : Serial(2));
    EXPECT_EQ(stored.members, expected);
}

// A name taken in the same family asks; one of the other family does not.
TEST_F(DeviceGroupDialogTest, TakenNameIsAskedAboutPerFamily) {
    // The text, the family of the new group, the scripted answers, and what should follow: whether
    // a question comes up and whether the dialog closes.
    struct Case {
        const char* name;
        int family;
        std::vector<QMessageBox::StandardButton> answers;
        bool asked;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"same family, No", kDeviceGroupFamilyP, {QMessageBox::No}, true, false},
        {"same family, Yes", kDeviceGroupFamilyP, {QMessageBox::Yes}, true, true},
        {"other family", kDeviceGroupFamilyZ, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the settings of the fixture, so groups stored by the case before must go
        // first.
        settings_.ClearDeviceGroups();
        settings_.ClearZSeriesDeviceGroups();
        settings_.deviceGroups << NewGroup("Lab", {1}) << NewGroup("Hall", {2});
        prompt_.boxes.clear();
        prompt_.answers.assign(c.answers.begin(), c.answers.end());
        auto dialog = Open(nullptr, c.family);
        dialog->ui.lineEditGroupName->setText("Lab");
        QTest::mouseClick(dialog->ui.pushButtonAllRight, Qt::LeftButton);
        QTest::mouseClick(dialog->actionButton, Qt::LeftButton);

        ASSERT_EQ(prompt_.boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(prompt_.boxes[0].text, "Group with same name already exists. Replace this group?");
            // No is the default, so pressing Enter does not replace a group by accident.
            EXPECT_EQ(prompt_.boxes[0].default_button, QMessageBox::No);
        }
        EXPECT_EQ(dialog->result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
        QStringList p_names;
        settings_.GetDeviceGroupNames(p_names);
        // The P-series groups stay untouched, and the three heads of the Z610 make a single
        // member.
        if (c.family == kDeviceGroupFamilyZ) {
            EXPECT_EQ(p_names, (QStringList{"Lab", "Hall"}));
            ASSERT_EQ(settings_.zSeriesDeviceGroups.size(), 1);
            EXPECT_EQ(settings_.zSeriesDeviceGroups[0]->members, QList<uint>{Serial(3)});
        } else if (c.accepted) {
            // The old group is gone and the new one is at the end.
            EXPECT_EQ(p_names, (QStringList{"Hall", "Lab"}));
            // All three P-series devices, where the replaced group had one member.
            EXPECT_EQ(settings_.deviceGroups.last()->members.size(), 3);
        } else {
            EXPECT_EQ(p_names, (QStringList{"Lab", "Hall"}));
            // After No the old group keeps its one member, and nothing from the dialog is stored.
            EXPECT_EQ(settings_.deviceGroups[0]->members, QList<uint>{1});
        }
    }
}

// The edited group takes over the name and the other group is removed, so two groups become one.
TEST_F(DeviceGroupDialogTest, RenamingOntoAnotherGroupReplacesIt) {
    settings_.deviceGroups << NewGroup("Lab", {Serial(0)}) << NewGroup("Hall", {Serial(1)});
    DeviceGroup* edited = settings_.deviceGroups[0];
    prompt_.answers = {QMessageBox::Yes};
    auto dialog = Open(edited, kDeviceGroupFamilyP);
    dialog->ui.lineEditGroupName->setText("Hall");
    QTest::mouseClick(dialog->actionButton, Qt::LeftButton);
    ASSERT_EQ(prompt_.boxes.size(), 1u);
    ASSERT_EQ(settings_.deviceGroups.size(), 1);
    // The same object as before, not a copy: pointers to the edited group stay valid after Apply.
    EXPECT_EQ(settings_.deviceGroups[0], edited);
    EXPECT_EQ(edited->Name, "Hall");
    EXPECT_EQ(edited->members, QList<uint>{Serial(0)});
}

// A member not found in this run stays listed, disabled, by serial number,
// and is still a member after Apply, even after "<<".
TEST_F(DeviceGroupDialogTest, SwitchedOffMemberSurvivesAnEdit) {
    // A serial number that none of the records has.
    constexpr uint kSwitchedOff = 777001;
    DeviceGroup group;
    group.Name = "Lab";
    group.members = {Serial(1), kSwitchedOff};
    auto dialog = Open(&group, kDeviceGroupFamilyP);
    // With no record there is no name to show, so the entry is found by its number written as
    // text.
    const QList<QListWidgetItem*> found =
        dialog->ui.listWigdetGroupDevices->findItems(QString::number(kSwitchedOff), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    EXPECT_FALSE(found[0]->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(Texts(*dialog->ui.listWigdetGroupDevices).contains(Name(1)));

    // Starting from device 1 and 777001, "<<" takes out device 1 but leaves the disabled entry.
    // Moving device 2 in then gives 777001 and device 2, the two members expected at the end.
    QTest::mouseClick(dialog->ui.pushButtonAllLeft, Qt::LeftButton);
    SelectByText(*dialog->ui.listWidgetAllDevices, Name(2));
    QTest::mouseClick(dialog->ui.pushButtonRight, Qt::LeftButton);
    QTest::mouseClick(dialog->actionButton, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(group.members.contains(kSwitchedOff));
    EXPECT_TRUE(group.members.contains(Serial(2)));
    EXPECT_FALSE(group.members.contains(Serial(1)));
    EXPECT_EQ(group.members.size(), 2);
}

// Grabs the dialog with a group loaded and looks for two of its fixed texts.
TEST_F(DeviceGroupDialogTest, GrabsWithItsTexts) {
    DeviceGroup group;
    group.Name = "Lab";
    group.members = {Serial(0)};
    auto dialog = Open(&group, kDeviceGroupFamilyP);
    dialog->show();
    const QImage image = GrabToPng(*dialog, "device_group_dialog");
    ASSERT_FALSE(image.isNull());
    // The dialog's own size is the measure here, as the test sets none.
    EXPECT_EQ(image.size(), dialog->size());
    EXPECT_GT(ColourCount(image, image.rect()), 4);
    QStringList texts;
    // Labels keep their text and group boxes their title in different properties, so they are
    // gathered separately.
    for (const auto* label : dialog->findChildren<QLabel*>()) texts << label->text();
    for (const auto* box : dialog->findChildren<QGroupBox*>()) texts << box->title();
    EXPECT_TRUE(texts.contains("Group name*:")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Group devices"));
}

}  // namespace
