// The server-group page on a bare dialog carrying the P610 form, with the
// console's boxes and input dialogs answered by a script; the re-read of
// the discovered servers against a simulated device on a private loopback.
#include "console/settings/server_group_editor.h"
#include "clientlib/qt/keld_mask_seeds.h"
#include "console/settings/p610_settings_form.h"
#include "console/settings/server_name_checks.h"
#include "sender_test_support.h"
#include "window_texts.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

using sender_test::RecordPtr;

// Both length edges are pinned: 64 letters pass, 65 fail, and an empty name is a length error, not
// a character error. Letters and digits outside ASCII are refused too, so a check built on the
// Unicode classes alone would fail here.
TEST(ServerNameChecks, GroupNamesAreOneTo64LettersDigitsOrUnderscores) {
    const std::pair<QString, GroupNameCheck> cases[] = {
        {"", GroupNameCheck::kBadLength},
        {"A", GroupNameCheck::kValid},
        {"Office_1", GroupNameCheck::kValid},
        {QString(64, 'g'), GroupNameCheck::kValid},
        {QString(65, 'g'), GroupNameCheck::kBadLength},
        {"Office-1", GroupNameCheck::kNotAlphanumeric},
        {"two words", GroupNameCheck::kNotAlphanumeric},
        {QString::fromUtf8("B\u00fcro"), GroupNameCheck::kNotAlphanumeric},
        {QString::fromUtf8("\u0661\u0662"), GroupNameCheck::kNotAlphanumeric},  // digits, but not ASCII
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(check_group_name(name), expected) << name.toStdString();
}

TEST(ServerNameChecks, ServerNamesAreOneTo15CharactersWithoutReservedOnesOrALeadingPeriod) {
    // A vector, not an array, because the loop below appends one case for each reserved character.
    std::vector<std::pair<QString, ServerNameCheck>> cases = {
        {"", ServerNameCheck::kBadLength},
        {"ts1", ServerNameCheck::kValid},
        {"192.168.100.200", ServerNameCheck::kValid},
        {QString(15, 's'), ServerNameCheck::kValid},
        {QString(16, 's'), ServerNameCheck::kBadLength},
        {".hidden", ServerNameCheck::kBadCharacter},
        {"ts.1", ServerNameCheck::kValid},
        {"ts-1 b", ServerNameCheck::kValid},
        {QString::fromUtf8("caf\u00e9"), ServerNameCheck::kValid},  // Latin-1 travels
        // What the request cannot carry: a NUL ends the name, a character
        // outside Latin-1 turns into '?'.
        {QString::fromUtf8("ts\u4e2d"), ServerNameCheck::kBadCharacter},
        {QString("ts") + QChar(0) + "x", ServerNameCheck::kBadCharacter},
        {"ts\t1", ServerNameCheck::kBadCharacter},
    };
    // The reserved character goes in the middle, as in "ts?1", so a refusal comes from the
    // character itself and not from a rule about the first position.
    for (const char c : std::string("\\/:*?\"<>|"))
        cases.push_back({QString("ts") + c + "1", ServerNameCheck::kBadCharacter});
    for (const auto& [name, expected] : cases) EXPECT_EQ(check_server_name(name), expected) << name.toStdString();
}

KeldSrvGroup Group(const char* name, const QStringList& servers) {
    KeldSrvGroup group(name);
    group.serverNames = servers;
    return group;
}

QList<KeldSrvGroup> TwoGroups() { return {Group("Office", {"ts1", "ts2"}), Group("Lab", {"lab1"})}; }

// A bare dialog with the form, the editor over it and a scripted answerer.
class EditorTest : public ::testing::Test {
protected:
    // Apply starts disabled, so a test that later finds it enabled knows the editor did it in
    // answer to an edit.
    void SetUp() override {
        ConsoleTestApp();
        ui.setupUi(&dialog);
        ui.pushButtonApply->setEnabled(false);
    }

    // Builds a fresh record and editor over the fixture's widgets. The record is replaced before
    // the old editor goes, and the editor holds only a raw pointer to it, so a test that loads
    // twice must reset the editor first.
    void Load(const QList<KeldSrvGroup>& groups, const QStringList& discovered, bool device_mode) {
        record.reset(new KeldDev());
        record->SetServerGroups(groups);
        record->SetServerNames(discovered);
        ServerGroupEditorHooks hooks;
        hooks.request_refresh = [this] { ++refresh_requests; };
        hooks.auto_radio_checked = [this](bool on) { auto_radio_calls.push_back(on); };
        // The answer is read from the fixture at call time, so a test can make sending fail after
        // loading by changing send_result.
        hooks.send_groups = [this](const QList<KeldSrvGroup>& groups) {
            sent.push_back(groups);
            return send_result;
        };
        hooks.save_profiles = [this] { ++saves; };
        editor = std::make_unique<ServerGroupEditor>(&dialog, ServerGroupWidgetsOf(ui), hooks);
        editor->Load(record.get(), device_mode);
        // Set after the editor has filled the combo box: with at least one group the tests start
        // in autoconnect mode, which lets the removal test see the choice being taken away.
        if (ui.comboBoxAutoconnectTo->count() > 0) ui.radioButtonAutoconnectTo->setChecked(true);
    }

    // Without the recursive flag only top-level items match, so a server that bears a group's name
    // is not found by mistake. Gives null when there is no such group.
    QTreeWidgetItem* GroupItem(const QString& name) const {
        const auto found = ui.srvGroups->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    QTreeWidgetItem* ListNode(const char* text) const {
        const auto found = ui.srvList->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    // An unknown group makes the loop end at once, so a missing group and a missing server both
    // give null.
    QTreeWidgetItem* ServerItem(const QString& group, const QString& server) const {
        QTreeWidgetItem* item = GroupItem(group);
        for (int i = 0; item && i < item->childCount(); ++i)
            if (item->child(i)->text(0) == server) return item->child(i);
        return nullptr;
    }
    QStringList ComboTexts() const {
        QStringList texts;
        for (int i = 0; i < ui.comboBoxAutoconnectTo->count(); ++i) texts << ui.comboBoxAutoconnectTo->itemText(i);
        return texts;
    }
    // The answer is queued first because the editor asks for it during the call. Calling
    // OnAddServer with nothing queued plays a cancelled input dialog.
    void AddServer(const QString& typed) {
        prompt.texts.push_back(typed);
        editor->OnAddServer();
    }
    void AddGroup(const QString& typed) {
        prompt.texts.push_back(typed);
        editor->OnAddGroup();
    }
    // The texts of the boxes shown since the last call, each of `kind`.
    QStringList TakeBoxes(BoxKind kind) {
        QStringList texts;
        for (const ConsoleBoxRequest& box : prompt.boxes) {
            EXPECT_EQ(box.kind, kind) << box.text.toStdString();
            EXPECT_EQ(box.parent, nullptr) << "the main window's";
            texts << box.text;
        }
        prompt.boxes.clear();
        return texts;
    }

    QApplication& app = ConsoleTestApp();  // before any widget
    QDialog dialog;
    Ui_P610Settings ui;
    ScriptedPrompt prompt;
    // Declared before the editor, so it is destroyed after it; the editor works on this record
    // through a plain pointer.
    RecordPtr record;
    int refresh_requests = 0;
    std::vector<bool> auto_radio_calls;
    std::vector<QList<KeldSrvGroup>> sent;
    bool send_result = true;
    int saves = 0;
    // Last on purpose: members die in reverse order, so the editor goes before the dialog, the
    // form, the record and the counters its hooks write to.
    std::unique_ptr<ServerGroupEditor> editor;
};

// The two trees order their names differently: groups and their servers keep the record's order,
// while the discovered names are sorted, so "zeta", "alpha" is shown as "alpha", "zeta".
TEST_F(EditorTest, LoadingShowsTheGroupsTheirNamesAndTheDiscoveredServers) {
    Load(TwoGroups(), {"zeta", "alpha"}, true);
    EXPECT_EQ(ui.srvGroups->headerItem()->text(0), "Server groups");
    EXPECT_EQ(ui.srvList->headerItem()->text(0), "Server list");
    EXPECT_EQ(TopLevelTexts(*ui.srvGroups), (QStringList{"Office", "Lab"}));
    EXPECT_EQ(ChildTexts(*GroupItem("Office")), (QStringList{"ts1", "ts2"}));
    EXPECT_EQ(ComboTexts(), (QStringList{"Office", "Lab"}));
    EXPECT_EQ(TopLevelTexts(*ui.srvList), QStringList{"Discovered by terminal"});
    EXPECT_EQ(ChildTexts(*ListNode("Discovered by terminal")), (QStringList{"alpha", "zeta"}));
    EXPECT_TRUE(ListNode("Discovered by terminal")->isExpanded());
    EXPECT_TRUE(ui.pushButtonAddServer->isEnabled());
    // The dialog is never shown, so isVisible() would be false for every button; isHidden() tells
    // whether the button itself was hidden.
    EXPECT_FALSE(ui.pushButtonRefreshServerList->isHidden());
    // Filling the trees and the combo box must not count as an edit, or opening the page would
    // already enable Apply.
    EXPECT_FALSE(editor->GroupsChanged());
    EXPECT_FALSE(ui.pushButtonApply->isEnabled());
    EXPECT_EQ(editor->WorkingGroups(), TwoGroups());
}

TEST_F(EditorTest, ProfileModeHasNoDiscoveredNodeAndNoRefreshButton) {
    // The record does carry a discovered "ts1". Profile mode ignores it, which is why typing the
    // same name further down brings no "already added" box.
    Load({}, {"ts1"}, false);
    EXPECT_EQ(ui.srvList->topLevelItemCount(), 0);
    EXPECT_TRUE(ui.pushButtonRefreshServerList->isHidden());
    EXPECT_FALSE(ui.pushButtonAddServer->isEnabled()) << "no group to add to";

    // Only "Added manually" and the group are checked for the name.
    AddGroup("Office");
    ui.srvGroups->setCurrentItem(GroupItem("Office"));
    AddServer("ts1");
    EXPECT_TRUE(prompt.boxes.empty());
    EXPECT_EQ(TopLevelTexts(*ui.srvList), QStringList{"Added manually"});
    EXPECT_EQ(ChildTexts(*GroupItem("Office")), QStringList{"ts1"});
}

// The position depends on what is current: with "ts1" current, "new1" lands between "ts1" and
// "ts2"; with the group itself current, "new2" goes behind "lab1".
TEST_F(EditorTest, AServerAddedByHandGoesRightAfterTheCurrentServerOrAtTheGroupsEnd) {
    Load(TwoGroups(), {}, true);
    // Switched off by hand so that the check at the end proves the editing turned it on again.
    ui.radioButtonAutoconnectTo->setEnabled(false);
    ui.srvGroups->setCurrentItem(ServerItem("Office", "ts1"));
    // The blanks around the typed name are trimmed before it is checked and stored.
    AddServer("  new1 ");
    EXPECT_EQ(ChildTexts(*GroupItem("Office")), (QStringList{"ts1", "new1", "ts2"}));
    ASSERT_EQ(prompt.text_requests.size(), 1u);
    EXPECT_EQ(prompt.text_requests[0].parent, &dialog);
    EXPECT_EQ(prompt.text_requests[0].title, "Add Korrel server");
    EXPECT_EQ(prompt.text_requests[0].label, "NetBIOS computer name or IP address:");

    ui.srvGroups->setCurrentItem(GroupItem("Lab"));
    AddServer("new2");
    EXPECT_EQ(ChildTexts(*GroupItem("Lab")), (QStringList{"lab1", "new2"}));
    EXPECT_TRUE(GroupItem("Lab")->isExpanded());

    // The manual node stands above the discovered one, which is present in device mode even when
    // the device reported nothing. The manual node gathers names from both groups.
    EXPECT_EQ(TopLevelTexts(*ui.srvList), (QStringList{"Added manually", "Discovered by terminal"}));
    EXPECT_EQ(ChildTexts(*ListNode("Added manually")), (QStringList{"new1", "new2"}));
    EXPECT_TRUE(prompt.boxes.empty());
    EXPECT_TRUE(ui.radioButtonAutoconnectTo->isEnabled());
    EXPECT_TRUE(editor->GroupsChanged());
    EXPECT_TRUE(ui.pushButtonApply->isEnabled());
}

// The checks run in a fixed order: names added by hand, then discovered names, then the chosen
// group. The first two end the call with nothing added; the last comes after the name has entered
// the manual list.
TEST_F(EditorTest, ANameAlreadyKnownIsAddedOnce) {
    Load({Group("Office", {"ts1"})}, {"disc1"}, true);
    ui.srvGroups->setCurrentItem(GroupItem("Office"));
    AddServer("manual1");
    AddServer("manual1");
    EXPECT_EQ(TakeBoxes(BoxKind::kInformation), QStringList{"Server name was already manually added."});
    EXPECT_EQ(ChildTexts(*ListNode("Added manually")), QStringList{"manual1"});
    EXPECT_EQ(ChildTexts(*GroupItem("Office")), (QStringList{"ts1", "manual1"}));

    // A discovered name typed by hand does not reach the group either; it gets there through
    // OnRight.
    AddServer("disc1");
    EXPECT_EQ(TakeBoxes(BoxKind::kInformation), QStringList{"Server name was already automatically added."});
    EXPECT_EQ(ChildTexts(*GroupItem("Office")), (QStringList{"ts1", "manual1"}));

    // Already in the group: the name stays under "Added manually" only.
    AddServer("ts1");
    EXPECT_EQ(TakeBoxes(BoxKind::kInformation), QStringList{"Server name already listed in the group."});
    EXPECT_EQ(ChildTexts(*ListNode("Added manually")), (QStringList{"manual1", "ts1"}));
    EXPECT_EQ(ChildTexts(*GroupItem("Office")), (QStringList{"ts1", "manual1"}));
}

TEST_F(EditorTest, RefusedServerNamesChangeNothing) {
    Load({Group("Office", {})}, {}, true);
    ui.srvGroups->setCurrentItem(GroupItem("Office"));
    const QString length = "Server name must contain from 1 to 15 valid characters.";
    const QString characters = "Server name cannot contain characters \\/:*?\"<>| and cannot start with a period(.).";
    // Three blanks are trimmed to nothing and so fail on length, not on a character.
    const std::pair<QString, QString> refused[] = {
        {QString(16, 'a'), length}, {"   ", length}, {".server", characters}, {"a|b", characters}};
    for (const auto& [typed, warning] : refused) {
        AddServer(typed);
        EXPECT_EQ(TakeBoxes(BoxKind::kWarning), QStringList{warning}) << typed.toStdString();
    }
    // The manual node is created with the first accepted name, so its absence shows that no
    // refused name got as far as the list.
    EXPECT_EQ(ListNode("Added manually"), nullptr);
    EXPECT_EQ(GroupItem("Office")->childCount(), 0);
    EXPECT_FALSE(editor->GroupsChanged());

    // Fifteen characters are the longest accepted name, one fewer than the first refused case.
    AddServer(QString(15, 'a'));
    EXPECT_TRUE(prompt.boxes.empty());
    EXPECT_EQ(ChildTexts(*GroupItem("Office")), QStringList{QString(15, 'a')});

    // Cancel asks nothing more; without a current group no input is asked.
    editor->OnAddServer();
    EXPECT_TRUE(prompt.boxes.empty());
    ui.srvGroups->setCurrentItem(nullptr);
    // The group is checked before the input dialog opens, so the user does not type a name that
    // has nowhere to go; the request count must stay the same.
    const std::size_t asked = prompt.text_requests.size();
    editor->OnAddServer();
    EXPECT_EQ(prompt.text_requests.size(), asked);
    EXPECT_EQ(TakeBoxes(BoxKind::kWarning),
              QStringList{"Please, select server group to add new server to this group."});
}

// Each refused name must bring exactly one warning and leave the tree and the change mark alone.
// "Office" has a valid form and fails only because the group exists.
TEST_F(EditorTest, GroupNamesAreCheckedBeforeTheGroupIsAdded) {
    Load({Group("Office", {})}, {}, true);
    const QString alnum = "Group name must contain alphanumeric characters.";
    const QString length = "Group name must contain from 1 to 64 valid characters.";
    const std::pair<QString, QString> refused[] = {{"Team-A", alnum},
                                                   {QString(65, 'g'), length},
                                                   {"", length},
                                                   {"Office", "Group with such name already exists."}};
    for (const auto& [typed, warning] : refused) {
        AddGroup(typed);
        EXPECT_EQ(TakeBoxes(BoxKind::kWarning), QStringList{warning}) << typed.toStdString();
    }
    editor->OnAddGroup();  // cancelled
    EXPECT_EQ(TopLevelTexts(*ui.srvGroups), QStringList{"Office"});
    EXPECT_FALSE(editor->GroupsChanged());

    AddGroup(" Team_A ");
    AddGroup(QString(64, 'g'));
    EXPECT_TRUE(prompt.boxes.empty());
    // New groups are appended, and the combo box follows the tree in the same order. A group that
    // never had a server is allowed to stay empty.
    EXPECT_EQ(TopLevelTexts(*ui.srvGroups), (QStringList{"Office", "Team_A", QString(64, 'g')}));
    EXPECT_EQ(ComboTexts(), (QStringList{"Office", "Team_A", QString(64, 'g')}));
    EXPECT_EQ(GroupItem("Team_A")->childCount(), 0);
    EXPECT_TRUE(editor->GroupsChanged());
    ASSERT_FALSE(prompt.text_requests.empty());
    EXPECT_EQ(prompt.text_requests[0].title, "Add server group");
    EXPECT_EQ(prompt.text_requests[0].label, "Enter server group name:");
    EXPECT_EQ(prompt.text_requests[0].parent, &dialog);
}

// Office goes from two servers to one and stays; taking "ts2" as well removes the group and its
// combo entry. This differs from a group created empty, which remains.
TEST_F(EditorTest, RemovingTheLastServerRemovesItsGroupAndTheLastGroupTheAutoconnectChoice) {
    Load(TwoGroups(), {}, true);
    ASSERT_TRUE(ui.radioButtonAutoconnectTo->isChecked());

    ui.srvGroups->setCurrentItem(ServerItem("Office", "ts1"));
    editor->OnRemove();
    EXPECT_EQ(ChildTexts(*GroupItem("Office")), QStringList{"ts2"});
    EXPECT_EQ(ComboTexts(), (QStringList{"Office", "Lab"}));
    EXPECT_TRUE(editor->GroupsChanged());

    ui.srvGroups->setCurrentItem(ServerItem("Office", "ts2"));
    editor->OnRemove();
    EXPECT_EQ(TopLevelTexts(*ui.srvGroups), QStringList{"Lab"});
    EXPECT_EQ(ComboTexts(), QStringList{"Lab"});
    EXPECT_TRUE(ui.radioButtonAutoconnectTo->isChecked());
    // While one group is left, the autoconnect choice still has a target, so the hook must stay
    // quiet.
    EXPECT_TRUE(auto_radio_calls.empty());

    // Removing a group takes its servers along: Lab still holds "lab1" here.
    ui.srvGroups->setCurrentItem(GroupItem("Lab"));
    editor->OnRemove();
    EXPECT_EQ(ui.srvGroups->topLevelItemCount(), 0);
    EXPECT_EQ(ui.comboBoxAutoconnectTo->count(), 0);
    EXPECT_FALSE(ui.radioButtonAutoconnectTo->isChecked());
    EXPECT_FALSE(ui.radioButtonAutoconnectTo->isEnabled());
    // With no group left to connect to, the choice falls back to the manual option, and the hook
    // reports this once, with false.
    EXPECT_TRUE(ui.radioButtonManualConnectionOptions->isChecked());
    EXPECT_EQ(auto_radio_calls, std::vector<bool>{false});
    EXPECT_FALSE(ui.pushButtonAddServer->isEnabled());

    // Nothing current: nothing happens.
    editor->OnRemove();
    EXPECT_TRUE(prompt.boxes.empty());
}

TEST_F(EditorTest, ServersMoveWithinTheirGroupOnly) {
    Load({Group("Office", {"a", "b", "c"})}, {}, true);
    struct Move {
        const char* server;  // null: the group is current
        bool up;
        QStringList order;
        bool marks;
    };
    // The rows build on each other, each starting from the order the last one left. The four moves
    // that do nothing come first because the change mark sticks: "b" up and then down restores a,
    // b, c, yet the groups still count as changed.
    const Move moves[] = {
        {"a", true, {"a", "b", "c"}, false},      {nullptr, true, {"a", "b", "c"}, false},
        {nullptr, false, {"a", "b", "c"}, false}, {"c", false, {"a", "b", "c"}, false},
        {"b", true, {"b", "a", "c"}, true},       {"b", false, {"a", "b", "c"}, true},
        {"b", false, {"a", "c", "b"}, true},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(std::string(m.server ? m.server : "group") + (m.up ? " up" : " down"));
        QTreeWidgetItem* current = m.server ? ServerItem("Office", m.server) : GroupItem("Office");
        ui.srvGroups->setCurrentItem(current);
        m.up ? editor->OnUp() : editor->OnDown();
        EXPECT_EQ(ChildTexts(*GroupItem("Office")), m.order);
        EXPECT_EQ(editor->GroupsChanged(), m.marks);
        EXPECT_EQ(ui.pushButtonApply->isEnabled(), m.marks);
        // The moved item must stay current, so that pressing the button again moves the same
        // server on.
        EXPECT_EQ(ui.srvGroups->currentItem(), current);
    }
}

TEST_F(EditorTest, MovingRightAddsOnlyWhatTheGroupLacks) {
    Load({Group("Office", {"d2"}), Group("Lab", {})}, {"d1", "d2", "d3"}, true);
    QTreeWidgetItem* discovered = ListNode("Discovered by terminal");

    // The left tree is checked before the right one: with nothing current in the left tree, its
    // warning comes first, and the one about the group appears only once the left side is settled.
    editor->OnRight();
    EXPECT_EQ(TakeBoxes(BoxKind::kWarning),
              QStringList{"Please, select server or group of servers from server list in the left hand window."});
    ui.srvList->setCurrentItem(discovered);
    editor->OnRight();
    EXPECT_EQ(TakeBoxes(BoxKind::kWarning),
              QStringList{"Please, select server group in the right hand window to add selected server or servers "
                          "to this group."});
    EXPECT_FALSE(editor->GroupsChanged());

    // A current server stands for its group, so the names go to Office. Of d1, d2 and d3 only d1
    // and d3 are missing, which gives d2, d1, d3.
    ui.srvGroups->setCurrentItem(ServerItem("Office", "d2"));
    editor->OnRight();
    EXPECT_TRUE(prompt.boxes.empty()) << "names already there are skipped silently";
    EXPECT_EQ(ChildTexts(*GroupItem("Office")), (QStringList{"d2", "d1", "d3"}));
    EXPECT_TRUE(editor->GroupsChanged());

    // Child 2 is "d3", which the step before has just added. A single server that is already
    // listed brings a warning, whereas a whole node skips such names silently.
    ui.srvList->setCurrentItem(discovered->child(2));
    editor->OnRight();
    EXPECT_EQ(TakeBoxes(BoxKind::kWarning), QStringList{"Selected server already listed in the selected group."});
    // Duplicates are judged within one group, so "d3" may stand in Lab as well as in Office.
    ui.srvGroups->setCurrentItem(GroupItem("Lab"));
    editor->OnRight();
    EXPECT_EQ(ChildTexts(*GroupItem("Lab")), QStringList{"d3"});
}

// The same edits run in both modes. Device mode hands the groups to the send hook and leaves the
// record alone; profile mode writes them into the record and calls the save hook.
TEST_F(EditorTest, CommitSendsOrStoresTheGroupsAsTheTreeShowsThem) {
    for (const bool device_mode : {true, false}) {
        SCOPED_TRACE(device_mode ? "device" : "profile");
        sent.clear();
        saves = 0;
        Load(TwoGroups(), {}, device_mode);
        // With no edit, Commit succeeds without sending or saving anything.
        EXPECT_TRUE(editor->Commit()) << "unchanged";
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(saves, 0);

        ui.srvGroups->setCurrentItem(ServerItem("Office", "ts2"));
        editor->OnUp();
        AddGroup("Empty_1");
        ui.srvGroups->setCurrentItem(GroupItem("Lab"));
        AddServer("lab2");
        const QList<KeldSrvGroup> expected{Group("Office", {"ts2", "ts1"}), Group("Lab", {"lab1", "lab2"}),
                                           Group("Empty_1", {})};
        EXPECT_TRUE(editor->Commit());
        EXPECT_EQ(editor->WorkingGroups(), expected);
        if (device_mode) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], expected);
            EXPECT_EQ(record->GetServerGroups(), TwoGroups()) << "the device is read again next time";
            // The false result shows that Commit passes on a failed send, and that it sends again
            // even though the earlier Commit succeeded: the change mark is still set.
            send_result = false;
            EXPECT_FALSE(editor->Commit());
            send_result = true;
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(saves, 1);
            EXPECT_EQ(record->GetServerGroups(), expected);
        }
        // The editor goes before Load replaces the record it points to. The widgets belong to the
        // fixture and outlive it, so they are emptied by hand for the next round.
        editor.reset();
        ui.srvGroups->clear();
        ui.comboBoxAutoconnectTo->clear();
        ui.pushButtonApply->setEnabled(false);
    }
}

TEST_F(EditorTest, ARefreshUnderWayIsNotAskedAgain) {
    Load({}, {}, true);
    ui.pushButtonRefreshServerList->click();
    EXPECT_EQ(refresh_requests, 1);
    editor->ShowRefreshWaiting();
    EXPECT_EQ(ui.pushButtonRefreshServerList->text(), "Wait a moment...");
    EXPECT_FALSE(ui.pushButtonRefreshServerList->isEnabled());
    // A disabled button ignores click(), so this alone would not test the editor. The direct call
    // that follows shows that the editor itself also refuses while a refresh is waiting.
    ui.pushButtonRefreshServerList->click();
    editor->OnRefreshServerList();
    EXPECT_EQ(refresh_requests, 1);
}

// The re-read asks the device itself: a simulated P610 on a private
// loopback that reports its own server names.
class EditorRefreshTest : public EditorTest {
protected:
    void SetUp() override {
        // The private host comes first, before the form is built. A fatal failure in SetUp keeps
        // the test body from running, so no request goes out on the ordinary network.
        ASSERT_EQ(enter_private_console_host(), "") << "the simulator needs a private loopback";
        EditorTest::SetUp();
    }
};

TEST_F(EditorRefreshTest, TheDiscoveredServersAreReadAgainFromTheDevice) {
    devsim::SimDevice device = sender_test::Device(0);
    device.server_names = {"new2", "new1"};
    devsim::SimulatorConfig config;
    config.devices = {device};
    config.seeds = keld_mask_seeds();
    auto simulator = std::make_unique<devsim::DeviceSimulator>(config);

    record = sender_test::RecordOf(device, 0);
    // The record starts with names the device does not report, so the later list can only have
    // come from the re-read.
    record->SetServerNames({"old", "gone"});
    record->SetServerGroups({Group("Office", {"old"})});
    // Built directly instead of through Load, which would replace the record that belongs to the
    // simulated device. The hooks stay empty because this test does not reach them.
    editor = std::make_unique<ServerGroupEditor>(&dialog, ServerGroupWidgetsOf(ui), ServerGroupEditorHooks{});
    editor->Load(record.get(), true);
    ASSERT_EQ(ChildTexts(*ListNode("Discovered by terminal")), (QStringList{"gone", "old"}));

    editor->ShowRefreshWaiting();
    // Reads the names from the device, refills the node in sorted order and ends the waiting state
    // of the button.
    editor->UpdateServerList();
    EXPECT_EQ(ui.pushButtonRefreshServerList->text(), "Refresh server list");
    EXPECT_TRUE(ui.pushButtonRefreshServerList->isEnabled());
    EXPECT_EQ(ChildTexts(*ListNode("Discovered by terminal")), (QStringList{"new1", "new2"}));
    // A refresh touches only the discovered list: "old" stays in its group although the device no
    // longer names it, and nothing is marked as changed.
    EXPECT_EQ(ChildTexts(*GroupItem("Office")), QStringList{"old"});
    EXPECT_FALSE(editor->GroupsChanged());

    // A device that stays silent leaves the node empty.
    simulator.reset();
    editor->UpdateServerList();
    EXPECT_EQ(ListNode("Discovered by terminal")->childCount(), 0);
}

}  // namespace
