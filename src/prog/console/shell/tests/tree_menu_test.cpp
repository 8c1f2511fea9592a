// The navigation tree's menus of the family, group and Profiles nodes, the
// group nodes they rebuild, the CSV export and the profile import, driven
// through the real menus in a process without the machine's network, data
// folder or bus (no daemon: the P-series and Z-series families).
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_list.h"
#include "clientlib/qt/xml_store.h"
#include "console/core/device_columns.h"
#include "console/core/device_group.h"
#include "console/core/result_view.h"
#include "console/devices/csv_export.h"
#include "console/devices/device_group_dialog.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/z_series_device_list_view.h"
#include "console/dialogs/ask_password_dlg.h"
#include "console/profiles/list_view_profiles.h"
#include "console/shell/hv_console.h"
#include "console_isolation.h"
#include "console_test_app.h"
#include "modal_watch.h"
#include "sim_records.h"
#include "window_texts.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <arpa/inet.h>

#include <memory>

namespace {

constexpr std::uint32_t kP420Model = 420;
const QString kProfilesFile = "/var/opt/halvermoot//Profiles.xml";
const QString kExportFolder = "/var/opt/halvermoot/export";

std::uint32_t Address(unsigned number) { return inet_addr(("10.99.0." + std::to_string(10 + number)).c_str()); }

devsim::SimDevice Named(devsim::SimDevice device, const std::string& name) {
    device.name = name;
    return device;
}

QStringList Texts(const std::optional<QList<MenuEntry>>& entries) {
    QStringList texts;
    if (entries)
        for (const MenuEntry& entry : *entries) texts << entry.text;
    return texts;
}

bool Enabled(const std::optional<QList<MenuEntry>>& entries, const QString& text) {
    if (entries)
        for (const MenuEntry& entry : *entries)
            if (entry.text == text) return entry.enabled;
    ADD_FAILURE() << "no entry " << text.toStdString();
    return false;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

class TreeMenu : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(enter_private_console_host(), "") << "the window needs a private network and data folder";
        clear_console_data_folder();
        ConsoleTestApp();
    }
    void TearDown() override {
        console_.reset();
        for (KeldDev* record : records_) record->Release();
    }

    // `prepare` runs on the constructed window before Init.
    HvConsole& Start(const std::function<void(HvConsole&)>& prepare = nullptr) {
        console_ = std::make_unique<HvConsole>();
        if (prepare) prepare(*console_);
        EXPECT_TRUE(console_->Init());
        console_->show();
        // The first update's search runs now, not inside a menu.
        ProcessEventsUntil([] { return false; }, 200);
        prompt_.boxes.clear();
        return *console_;
    }

    // A record of the device's `head` in the window's Locator, live.
    KeldDev* Locate(const devsim::SimDevice& device, std::uint32_t head = 0) {
        KeldDev* record = SimRecord(device, head);
        records_.push_back(record);
        console_->locator->AddDevice(record);
        record->SetLive(true);
        return record;
    }

    static void AddGroup(QList<DeviceGroup*>& groups, const QString& name, QList<uint> members = {}) {
        auto* group = new DeviceGroup;
        group->Name = name;
        group->members = std::move(members);
        groups << group;
    }

    // Opens the node's menu and chooses `entry` (or closes the menu).
    std::optional<QList<MenuEntry>> Menu(QTreeWidgetItem* node, const QString& entry = {}) {
        PopupMenuDriver driver(entry);
        console_->ShowTreeContextMenu(console_.get(), node, console_->tree->mapToGlobal(QPoint(20, 20)));
        return driver.entries;
    }

    ScriptedPrompt prompt_;
    std::unique_ptr<HvConsole> console_;
    std::vector<KeldDev*> records_;
};

TEST_F(TreeMenu, GroupNodesFollowTheSettingsAndShareTheFamilyPage) {
    HvConsole& console = Start([](HvConsole& c) {
        AddGroup(c.settings.deviceGroups, "Lobby");
        AddGroup(c.settings.deviceGroups, "Hall");
        AddGroup(c.settings.zSeriesDeviceGroups, "Lab");
    });
    ASSERT_EQ(ChildTexts(*console.pSeriesItem), (QStringList{"Lobby", "Hall"}));
    EXPECT_EQ(console.pSeriesItem->child(0)->type(), kNodePSeriesGroup);
    EXPECT_EQ(console.pSeriesItem->child(1)->type(), kNodePSeriesGroup + 1);
    EXPECT_EQ(console.zSeriesItem->child(0)->type(), kNodeZSeriesGroup);
    for (auto [node, page, tag] :
         {std::tuple<QTreeWidgetItem*, QWidget*, int>{console.pSeriesItem->child(1), console.pSeriesList, kNodePSeries},
          {console.zSeriesItem->child(0), console.zSeriesList, kNodeZSeries}}) {
        ResultWidget* record = ResultView::RecordOf(node);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->page, page);
        EXPECT_EQ(record->tag, tag);
        EXPECT_EQ(record->item, node);
    }
    EXPECT_EQ(console.FindPSeriesGroupNode("Hall"), console.pSeriesItem->child(1));
    EXPECT_EQ(console.FindPSeriesGroupNode("Lab"), nullptr);
    EXPECT_EQ(console.FindZSeriesGroupNode("Lab"), console.zSeriesItem->child(0));

    // A rebuild while a group is shown: the shared page survives and shows
    // again for the new node.
    console.tree->setCurrentItem(console.pSeriesItem->child(1));
    console.settings.RemoveDeviceGroup("Lobby");
    console.BuildPSeriesGroupNodes();
    ASSERT_EQ(ChildTexts(*console.pSeriesItem), (QStringList{"Hall"}));
    EXPECT_EQ(console.pSeriesItem->child(0)->type(), kNodePSeriesGroup);
    console.tree->setCurrentItem(console.pSeriesItem->child(0));
    ProcessEventsUntil([] { return false; }, 50);
    ASSERT_NE(console.resultView->Current(), nullptr);
    EXPECT_EQ(console.resultView->Current()->page, console.pSeriesList);
    EXPECT_TRUE(console.pSeriesList->isVisible());
}

TEST_F(TreeMenu, FamilyMenuOffersRemovalOnlyWithGroups) {
    HvConsole& console = Start([](HvConsole& c) { AddGroup(c.settings.zSeriesDeviceGroups, "Lab"); });
    const QStringList entries{"Add Group...", "Remove All Groups...", "Export Device List Into CSV Format File..."};
    const auto p_menu = Menu(console.pSeriesItem);
    EXPECT_EQ(Texts(p_menu), entries);
    EXPECT_FALSE(Enabled(p_menu, "Remove All Groups..."));
    const auto z_menu = Menu(console.zSeriesItem);
    EXPECT_EQ(Texts(z_menu), entries);
    EXPECT_TRUE(Enabled(z_menu, "Remove All Groups..."));
    // Nodes without a menu show none.
    EXPECT_FALSE(Menu(console.sessionsItem).has_value());
    EXPECT_FALSE(Menu(console.productItem).has_value());
}

TEST_F(TreeMenu, CardNodesShowNoMenuWithoutTheStationService) {
    HvConsole& console = Start();
    ASSERT_LT(console.stationStatus, 0);
    auto* card = new QTreeWidgetItem(console.devicesItem, kNodeQSeriesTerminal);
    card->setData(1, Qt::UserRole, 1u);
    EXPECT_FALSE(Menu(card).has_value());
    EXPECT_FALSE(Menu(nullptr).has_value());
}

TEST_F(TreeMenu, RemovingAGroupAsksFirstAndNoChangesNothing) {
    HvConsole& console = Start([](HvConsole& c) {
        AddGroup(c.settings.deviceGroups, "<b>Lobby</b>");
        AddGroup(c.settings.deviceGroups, "Hall");
    });
    prompt_.answers = {QMessageBox::No};
    Menu(console.pSeriesItem->child(0), "Remove Group...");
    ASSERT_EQ(prompt_.boxes.size(), 1u);
    EXPECT_EQ(prompt_.boxes[0].text, "Remove group <b>Lobby</b>?");
    EXPECT_EQ(prompt_.boxes[0].format, Qt::PlainText);
    EXPECT_EQ(prompt_.boxes[0].default_button, QMessageBox::No);
    EXPECT_EQ(ChildTexts(*console.pSeriesItem), (QStringList{"<b>Lobby</b>", "Hall"}));
    EXPECT_NE(console.settings.FindDeviceGroup("<b>Lobby</b>"), nullptr);

    prompt_.answers = {QMessageBox::Yes};
    Menu(console.pSeriesItem->child(0), "Remove Group...");
    EXPECT_EQ(ChildTexts(*console.pSeriesItem), (QStringList{"Hall"}));
    EXPECT_EQ(console.settings.FindDeviceGroup("<b>Lobby</b>"), nullptr);
    EXPECT_EQ(console.resultView->Current()->page, console.pSeriesList);

    prompt_.boxes.clear();
    prompt_.answers = {QMessageBox::Yes};
    Menu(console.pSeriesItem, "Remove All Groups...");
    ASSERT_EQ(prompt_.boxes.size(), 1u);
    EXPECT_EQ(prompt_.boxes[0].text, "Remove all P-Series device groups?");
    EXPECT_EQ(console.pSeriesItem->childCount(), 0);
    EXPECT_TRUE(console.settings.deviceGroups.isEmpty());
}

TEST_F(TreeMenu, AddedGroupBecomesTheCurrentNodeAndDoubleClickOpensIt) {
    HvConsole& console = Start();
    const KeldDev* device = Locate(Named(devsim::sim_p610(Address(1), 1), "front"));
    console.devicesItem->setExpanded(false);
    {
        ModalDialogWatch watch([](QDialog& dialog) {
            auto& group_dialog = static_cast<DeviceGroupDialog&>(dialog);
            group_dialog.ui.lineEditGroupName->setText("Front desk");
            group_dialog.AllRightClicked();
            group_dialog.actionButton->click();
        });
        Menu(console.pSeriesItem, "Add Group...");
        EXPECT_EQ(watch.opened, QStringList{"DeviceGroupDialog"});
    }
    ASSERT_EQ(ChildTexts(*console.pSeriesItem), QStringList{"Front desk"});
    EXPECT_EQ(console.tree->currentItem(), console.pSeriesItem->child(0));
    EXPECT_TRUE(console.pSeriesItem->isExpanded());
    ASSERT_NE(console.settings.FindDeviceGroup("Front desk"), nullptr);
    EXPECT_EQ(console.settings.FindDeviceGroup("Front desk")->members, QList<uint>{device->GetSerialNumber()});

    // A double click on the group node opens the group for editing; a new
    // name renames the node.
    ModalDialogWatch watch([](QDialog& dialog) {
        auto& group_dialog = static_cast<DeviceGroupDialog&>(dialog);
        group_dialog.ui.lineEditGroupName->setText("Reception");
        group_dialog.actionButton->click();
    });
    console.OnItemDoubleClicked(console.pSeriesItem->child(0), 0);
    EXPECT_EQ(watch.opened, QStringList{"DeviceGroupDialog"});
    EXPECT_EQ(ChildTexts(*console.pSeriesItem), QStringList{"Reception"});
    EXPECT_EQ(console.tree->currentItem(), console.pSeriesItem->child(0));
}

TEST_F(TreeMenu, GroupMenuActsOnTheMembersTheLocatorKnows) {
    HvConsole& console = Start();
    const devsim::SimDevice p610 = Named(devsim::sim_p610(Address(1), 1), "desk");
    const devsim::SimDevice p420 = Named(devsim::sim_older(Address(2), 2, kP420Model), "door");
    const devsim::SimDevice z610 = Named(devsim::sim_z610(Address(3), 3), "lab");
    const std::uint32_t p610_serial = Locate(p610)->GetSerialNumber();
    const std::uint32_t p420_serial = Locate(p420)->GetSerialNumber();
    std::uint32_t z610_serial = 0;
    for (std::uint32_t head : z610.heads) z610_serial = Locate(z610, head)->GetSerialNumber();
    AddGroup(console.settings.deviceGroups, "Both", {p610_serial, p420_serial, 4242});
    AddGroup(console.settings.deviceGroups, "Absent", {4242});
    AddGroup(console.settings.zSeriesDeviceGroups, "Lab", {z610_serial});
    console.BuildPSeriesGroupNodes();
    console.BuildZSeriesGroupNodes();

    QList<KeldDev*> members;
    console.GetPSeriesGroupDevices("Both", members);
    QStringList names;
    for (KeldDev* device : members) names << device->GetName();
    EXPECT_EQ(names, (QStringList{"door", "desk"}));  // the Locator's order, newest first
    members.clear();
    console.GetZSeriesGroupDevices("Lab", members);
    EXPECT_EQ(members.size(), 1);  // three heads answered, one device
    members.clear();
    console.GetPSeriesGroupDevices("No such group", members);
    EXPECT_TRUE(members.isEmpty());

    const QStringList p_entries{"Modify Group...",
                                "Remove Group...",
                                "",
                                "Apply Configuration Profile...",
                                "Store Configuration Profile...",
                                "",
                                "Reset Group Devices...",
                                "Update Device Firmware..."};
    const auto absent = Menu(console.FindPSeriesGroupNode("Absent"));
    EXPECT_EQ(Texts(absent), p_entries);
    for (const char* entry : {"Apply Configuration Profile...", "Store Configuration Profile...",
                              "Reset Group Devices...", "Update Device Firmware..."})
        EXPECT_FALSE(Enabled(absent, entry)) << entry;
    EXPECT_TRUE(Enabled(absent, "Modify Group..."));

    QStringList z_entries = p_entries;
    z_entries.removeLast();
    EXPECT_EQ(Texts(Menu(console.FindZSeriesGroupNode("Lab"))), z_entries);

    // Reset asks once per member device, by name; No to All sends nothing.
    prompt_.answers = {QMessageBox::No, QMessageBox::NoToAll};
    const auto both = Menu(console.FindPSeriesGroupNode("Both"), "Reset Group Devices...");
    EXPECT_TRUE(Enabled(both, "Reset Group Devices..."));
    QStringList questions;
    for (const ConsoleBoxRequest& box : prompt_.boxes) questions << box.text;
    EXPECT_EQ(questions, (QStringList{"Reset device door?", "Reset device desk?"}));
}

TEST_F(TreeMenu, GroupResetAndFirmwareUpdateDoNotAskAProtectedMembersPassword) {
    HvConsole& console = Start();
    devsim::SimDevice locked = Named(devsim::sim_p610(Address(1), 1), "door");
    locked.protection_off = 0;
    std::copy_n("pw", 2, locked.setup_password.begin());
    const std::uint32_t locked_serial = Locate(locked)->GetSerialNumber();
    const std::uint32_t open_serial = Locate(Named(devsim::sim_p610(Address(2), 2), "desk"))->GetSerialNumber();
    AddGroup(console.settings.deviceGroups, "Both", {locked_serial, open_serial});
    console.BuildPSeriesGroupNodes();

    // The reset asks about every member by name, the protected one too.
    {
        ModalDialogWatch watch([](QDialog& dialog) { dialog.reject(); });
        prompt_.answers = {QMessageBox::No, QMessageBox::NoToAll};
        Menu(console.FindPSeriesGroupNode("Both"), "Reset Group Devices...");
        EXPECT_TRUE(watch.opened.isEmpty()) << watch.opened.join(' ').toStdString();
    }
    QStringList texts;
    for (const ConsoleBoxRequest& box : prompt_.boxes) texts << box.text;
    EXPECT_EQ(texts, (QStringList{"Reset device desk?", "Reset device door?"}));

    // The firmware update opens its dialog at once.
    {
        ModalDialogWatch watch([](QDialog& dialog) { dialog.reject(); });
        Menu(console.FindPSeriesGroupNode("Both"), "Update Device Firmware...");
        EXPECT_EQ(watch.opened, QStringList{"PSeriesFirmwareUpdater"});
    }
}

TEST_F(TreeMenu, ApplySubmenuListsTheStoredProfilesOrSaysThereAreNone) {
    HvConsole& console = Start();
    Locate(Named(devsim::sim_p610(Address(1), 1), "desk"));
    AddGroup(console.settings.deviceGroups, "G", {records_.back()->GetSerialNumber()});
    console.BuildPSeriesGroupNodes();

    const auto submenu_entries = [&] {
        QList<MenuEntry> entries;
        QTimer opener;
        opener.setInterval(10);
        QObject::connect(&opener, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* action : menu->actions()) {
                if (!action->menu()) continue;
                for (QAction* inner : action->menu()->actions()) entries.push_back({inner->text(), inner->isEnabled()});
                opener.stop();
                menu->close();
            }
        });
        opener.start();
        console.ShowTreeContextMenu(&console, console.pSeriesItem->child(0), QPoint(20, 20));
        return entries;
    };
    EXPECT_EQ(submenu_entries(), (QList<MenuEntry>{{"No configuration profiles available", false}}));

    for (const char* name : {"Night", "Day"}) {
        KeldDev* profile = SimRecord(Named(devsim::sim_p610(Address(9), 9), name), 0);
        profile->SetName(name);
        console.profilesPage->AddProfile(profile);
        profile->Release();
    }
    console.profilesPage->Refresh();
    QStringList texts;
    for (const MenuEntry& entry : submenu_entries()) texts << entry.text;
    QStringList rows;
    for (int i = 0; i < console.profilesPage->Tree()->topLevelItemCount(); ++i)
        rows << console.profilesPage->Tree()->topLevelItem(i)->text(0);
    EXPECT_EQ(texts, rows);
    EXPECT_EQ(texts.size(), 2);
}

// One CSV line of the device list export per row of values.
struct CsvCase {
    const char* name;
    QStringList values;
    QByteArray line;
};

TEST(CsvExportText, QuotesEveryFieldAndDefusesFormulas) {
    const CsvCase cases[] = {
        {"plain", {"desk", "10.0.0.1"}, "\"desk\",\"10.0.0.1\",\r\n"},
        {"quote and comma", {"a\"b,c"}, "\"a\"\"b,c\",\r\n"},
        {"only quotes", {"\"\""}, "\"\"\"\"\"\",\r\n"},
        {"line breaks stay inside the field", {"a\r\nb", "c"}, "\"a\r\nb\",\"c\",\r\n"},
        {"formula", {"=1+2"}, "\"'=1+2\",\r\n"},
        {"plus", {"+1"}, "\"'+1\",\r\n"},
        {"minus", {"-1"}, "\"'-1\",\r\n"},
        {"at", {"@SUM(A1)"}, "\"'@SUM(A1)\",\r\n"},
        {"formula with a quote", {"=\"x\""}, "\"'=\"\"x\"\"\",\r\n"},
        {"sign inside", {"a=b-c"}, "\"a=b-c\",\r\n"},
        {"empty", {""}, "\"\",\r\n"},
        {"no fields", {}, "\r\n"},
        {"latin-1", {QString::fromUtf8("caf\u00e9")}, "\"caf\xe9\",\r\n"},
    };
    for (const CsvCase& c : cases) EXPECT_EQ(CsvLine(c.values), c.line) << c.name;
}

TEST_F(TreeMenu, ExportFromTheZSeriesNodeWritesItsRecordsOnly) {
    HvConsole& console = Start([](HvConsole& c) {
        c.settings.ZSeriesDeviceListColumns =
            ColumnSetting({kColumnDeviceName, kColumnSerialNumber, static_cast<int>(DeviceListColumnIds().last())});
        c.settings.PSeriesDeviceListColumns = ColumnSetting({kColumnDeviceName});
    });
    QStringList titles;
    QList<std::uint32_t> shown;
    for (const DeviceListColumn& column : console.zSeriesList->Columns()) {
        if (!column.visible) continue;
        titles << DeviceColumnName(column.id);
        shown << column.id;
    }
    ASSERT_EQ(shown.size(), 3);

    const devsim::SimDevice z610 = Named(devsim::sim_z610(Address(3), 3), "a\"b,c");
    for (std::uint32_t head : z610.heads) Locate(z610, head);
    Locate(Named(devsim::sim_p610(Address(1), 1), "=p610"));
    Locate(Named(devsim::sim_older(Address(2), 2, kP420Model), "p420"));

    ASSERT_TRUE(QDir().mkpath(kExportFolder));
    prompt_.file_name = kExportFolder + "/devices";
    Menu(console.zSeriesItem, "Export Device List Into CSV Format File...");
    ASSERT_EQ(prompt_.file_requests.size(), 1u);
    EXPECT_TRUE(prompt_.file_requests[0].save);
    EXPECT_EQ(prompt_.file_requests[0].filter, ".csv (*.csv)");
    EXPECT_EQ(prompt_.file_requests[0].folder, QDir::homePath());
    const QList<QByteArray> lines = ReadAll(kExportFolder + "/devices.csv").split('\n');
    ASSERT_EQ(lines.size(), 5) << ReadAll(kExportFolder + "/devices.csv").toStdString();  // header, 3 heads, end
    EXPECT_EQ(lines[0] + '\n', CsvLine(titles));
    EXPECT_TRUE(lines[4].isEmpty());
    // One line per head's record, newest first; the name's quote doubled and
    // its comma kept inside the field.
    EXPECT_EQ(lines[1], "\"a\"\"b,c-3\",\"100003\",\"\",\r");
    EXPECT_EQ(lines[2], "\"a\"\"b,c-2\",\"100003\",\"\",\r");
    EXPECT_EQ(lines[3], "\"a\"\"b,c-1\",\"100003\",\"\",\r");

    // From the P-Series node: only the P-series devices, the formula defused.
    prompt_.file_name = kExportFolder + "/p.csv";
    Menu(console.pSeriesItem, "Export Device List Into CSV Format File...");
    EXPECT_EQ(ReadAll(kExportFolder + "/p.csv"),
              CsvLine({DeviceColumnName(kColumnDeviceName)}) + "\"p420\",\r\n\"'=p610\",\r\n");

    // Cancelled: nothing written.
    prompt_.file_name.clear();
    console.ExportCsv(kNodePSeries);
    EXPECT_EQ(QDir(kExportFolder).entryList(QDir::Files), (QStringList{"devices.csv", "p.csv"}));
}

// Profiles for an import file, written like the console writes its own.
void WriteProfiles(const QString& path, const QStringList& names) {
    QProfileList list;
    for (const QString& name : names) {
        KeldDev* profile = SimRecord(devsim::sim_p610(Address(5), 5), 0);
        profile->SetName(name);
        list.Store(profile, false);
        profile->Release();
    }
    CXmlStore store;
    store.WriteChild("ProfileList", list);
    ASSERT_TRUE(store.Save(path));
}

TEST_F(TreeMenu, ImportStoresOnlyWhatWasAcceptedAndRefusesOtherFiles) {
    HvConsole& console = Start();
    for (const char* name : {"Day", "<i>Night</i>"}) {
        KeldDev* profile = SimRecord(devsim::sim_p610(Address(9), 9), 0);
        profile->SetName(name);
        console.profilesPage->AddProfile(profile);
        profile->Release();
    }
    ASSERT_TRUE(console.profilesPage->SaveProfiles());
    const QByteArray stored_before = ReadAll(kProfilesFile);
    ASSERT_TRUE(QDir().mkpath(kExportFolder));

    // Two clashes answered No twice: nothing stored, no information box.
    const QString clashes = kExportFolder + "/clashes.xml";
    WriteProfiles(clashes, {"Day", "<i>Night</i>"});
    prompt_.file_name = clashes;
    prompt_.answers = {QMessageBox::No, QMessageBox::No};
    EXPECT_FALSE(console.ImportProfiles());
    ASSERT_EQ(prompt_.boxes.size(), 2u);
    EXPECT_EQ(prompt_.boxes[1].text, "Profile with name \"<i>Night</i>\" already exists.\n\nReplace this profile?");
    for (const ConsoleBoxRequest& box : prompt_.boxes) {
        EXPECT_EQ(box.kind, BoxKind::kQuestion);
        EXPECT_EQ(box.default_button, QMessageBox::No);
        EXPECT_EQ(box.format, Qt::PlainText);
    }
    EXPECT_EQ(prompt_.file_requests.back().filter, ".xml (*.xml)");
    EXPECT_FALSE(prompt_.file_requests.back().save);
    EXPECT_EQ(ReadAll(kProfilesFile), stored_before);

    // Files that are not a profile list: a warning each, the store and the
    // picked file untouched.
    const struct {
        const char* name;
        QByteArray bytes;
        QString warning;
    } refused[] = {
        {"broken.xml", "<ProfileList><Profile>", "Invalid XML file was selected."},
        {"empty.xml", "", "Invalid XML file was selected."},
        {"other.xml", "<?xml version=\"1.0\"?><Other><a>1</a></Other>",
         "Selected file does not contain device profiles."},
    };
    for (const auto& file : refused) {
        const QString path = kExportFolder + "/" + file.name;
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.bytes);
        out.close();
        prompt_.boxes.clear();
        prompt_.file_name = path;
        EXPECT_FALSE(console.ImportProfiles()) << file.name;
        EXPECT_EQ(prompt_.WarningsOver(&console), QStringList{file.warning}) << file.name;
        EXPECT_EQ(ReadAll(path), file.bytes) << file.name;
        EXPECT_FALSE(QFile::exists(path + ".corrupt")) << file.name;
    }
    prompt_.boxes.clear();
    prompt_.file_name = kExportFolder + "/missing.xml";
    EXPECT_FALSE(console.ImportProfiles());
    EXPECT_EQ(prompt_.WarningsOver(&console), QStringList{"Invalid XML file was selected."});
    EXPECT_EQ(ReadAll(kProfilesFile), stored_before);

    // Through the Profiles node's menu: one replaced, one new, one count.
    const QString mixed = kExportFolder + "/mixed.xml";
    WriteProfiles(mixed, {"Day", "Evening"});
    prompt_.boxes.clear();
    prompt_.file_name = mixed;
    prompt_.answers = {QMessageBox::Yes};
    EXPECT_EQ(Texts(Menu(console.profilesItem, "Import Profile...")), QStringList{"Import Profile..."});
    ASSERT_EQ(prompt_.boxes.size(), 2u);
    EXPECT_EQ(prompt_.boxes[1].kind, BoxKind::kInformation);
    EXPECT_EQ(prompt_.boxes[1].text, "Number of profiles imported: 2.");
    ListViewProfiles reread(kProfilesFile);
    for (const char* name : {"Day", "<i>Night</i>", "Evening"}) EXPECT_NE(reread.FindProfile(name), nullptr) << name;
    EXPECT_NE(console.profilesPage->FindProfile("Evening"), nullptr);
}

}  // namespace
