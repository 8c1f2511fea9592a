// The system settings page's "Performance Profiles" tab headless against a
// stand-in server that keeps profiles and serves them as blocks: what the
// tab shows, what each choice and edit sends, and the removal of the tab
// when the server offers nothing.
#include "console/core/hv_custom_event.h"
#include "console/system_settings/performance_profile_dialogs.h"
#include "console/system_settings/system_settings_view.h"
#include "console_test_app.h"
#include "modal_watch.h"
#include "performance_profile_server.h"
#include "system_settings_standins.h"
#include "widget_texts.h"
#include "window_texts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Call = ProfileServerStandin::Call;
using profile_blocks::FieldSpec;

class PerformanceProfileTabTest : public ::testing::Test {
protected:
    // The application object has to exist before a widget is built. That holds because page_ stays
    // null until a test body first asks for Page().
    void SetUp() override { ConsoleTestApp(); }

    // Two profiles: "Fast" with a yes/no field, a number field of range
    // 5..95, a colour depth from a list and a field of an unknown kind;
    // "Slow" with one number field that may not be deleted.
    void ServeTwoProfiles() {
        // A FieldSpec reads kind, list number, field id, value. {4, 2, 12, 24} is field 12 of kind
        // 4 with value 24, whose text comes from the lists stored under kind 4, number 2. The
        // profile's map key is the id that later shows up in the recorded calls.
        server.profiles[1] = {
            "Fast",
            true,
            {FieldSpec{1, 3, 10, 1}, FieldSpec{2, 0, 11, 40}, FieldSpec{4, 2, 12, 24}, FieldSpec{3, 0, 13, 9}}};
        // The value 200000 lies far outside the 5..95 range that field 11 gets below. The clamping
        // test depends on that, and the table test expects it to be displayed unchanged.
        server.profiles[2] = {"Slow", false, {FieldSpec{2, 0, 11, 200000}}};
        // An entry reads connection, device class, profile id, with connection 1 for LAN, 2 for
        // WiFi and 3 for WAN. LAN has two entries to show that the later one wins, WAN has one of
        // a foreign device class, and WiFi has none, so it falls back to the default.
        server.assignments = std::vector<AssignmentEntry>{{1, 0, 1}, {1, 0, 2}, {3, 0, 1}, {3, 2, 2}};
        // Field 12 carries its text in the second slot while the others use the first. The table
        // test expects a name in either case, so both slots have to stay covered.
        server.descriptions = {{10, QString("Sound"), {}, {}},
                               {11, QString("Quality"), {}, {{5, 95}}},
                               {12, {}, QString("Colour depth"), {}},
                               {13, QString("Other"), {}, {}}};
        // Two lists share the key (4, 2) so that an editor has to join them. Nothing is stored for
        // (1, 3), the key of the yes/no field, which is why its editor opens empty.
        server.valueLists = {{4, 2, {{16, "16 bit"}, {24, "24 bit"}}}, {4, 2, {{32, "32 bit"}}}};
    }

    // The page is built on first use and then kept, so repeated calls reach the same widgets and a
    // second Load() acts on a page that already has content. The last flag is the P-Series one,
    // without which the tab is not loaded.
    SystemSettingsView& Page() {
        if (!page_)
            page_ = std::make_unique<SystemSettingsView>(nullptr,
                                                         SystemSettingsServices{&server, &station, true, true, true});
        return *page_;
    }
    Ui::PerformanceProfileTab& tab() { return Page().ProfilesForm(); }
    QTableWidget* table() { return tab().tableWidgetPerformanceProfileFields; }
    // sendEvent delivers synchronously, so whatever the handler loads is in the widgets when this
    // returns and no event loop has to run. Calling it again acts as a reload after the server's
    // data was changed.
    void Load() {
        QEvent shown(CommandEventType(ConsoleCommand::kPageShown));
        QCoreApplication::sendEvent(&Page(), &shown);
    }
    // Taking a page out of a QTabWidget does not delete it, so its form pointer can still be
    // looked up. indexOf gives -1 once it is detached.
    bool TabShown() { return Page().Form().tabSettings->indexOf(Page().Form().widgetPerformanceProfiles) >= 0; }
    // A cell without an item yields "<editor>", so a comparison made while an editor is still open
    // fails with a readable text instead of crashing on a null item.
    QString ValueCell(int row) { return table()->item(row, 1) ? table()->item(row, 1)->text() : QString("<editor>"); }

    StationApiStandin station;
    ProfileServerStandin server;
    ScriptedPrompt prompt;
    std::unique_ptr<SystemSettingsView> page_;
};

TEST_F(PerformanceProfileTabTest, ServerAnsweringNotImplementedRemovesTheTabSilently) {
    server.AllNotImplemented();
    Load();
    EXPECT_FALSE(TabShown());
    EXPECT_TRUE(prompt.boxes.empty());
    // The page's own copies are checked as well as the widgets, since stale data could survive
    // behind a tab that is no longer shown.
    EXPECT_TRUE(Page().Profiles().empty());
    EXPECT_TRUE(Page().AssignmentTable().empty());
    EXPECT_TRUE(server.Changes().empty());
    // A later load runs on the detached widgets and brings nothing back.
    Load();
    EXPECT_FALSE(TabShown());
    EXPECT_TRUE(prompt.boxes.empty());
}

TEST_F(PerformanceProfileTabTest, WithoutPSeriesTheTabIsNeverLoaded) {
    ServeTwoProfiles();
    // A separate page is built here because Page() passes true for the P-Series flag. This one
    // differs from it in that flag alone.
    SystemSettingsView page(nullptr, SystemSettingsServices{&server, &station, true, true, false});
    QEvent shown(CommandEventType(ConsoleCommand::kPageShown));
    QCoreApplication::sendEvent(&page, &shown);
    EXPECT_GE(page.Form().tabSettings->indexOf(page.Form().widgetPerformanceProfiles), 0);
    EXPECT_EQ(page.ProfilesForm().comboBoxPerformanceProfileName->count(), 0);
    // The check is on `calls` rather than Changes(), because even a read request would show that
    // the tab had been loaded.
    EXPECT_TRUE(server.calls.empty());
}

TEST_F(PerformanceProfileTabTest, PartialServersKeepTheTabWithWhatTheyOffer) {
    // Descriptions without profiles are enough to keep the tab, although it then has nothing to
    // list. Removal needs a server that offers none of the data.
    server.descriptions = {{10, QString("Sound"), {}, {}}};
    Load();
    EXPECT_TRUE(TabShown());
    EXPECT_EQ(tab().comboBoxPerformanceProfileName->count(), 0);
    EXPECT_EQ(table()->rowCount(), 0);

    ServeTwoProfiles();
    // An empty optional stands for a server that does not offer assignments, which differs from an
    // empty list. The profile list still fills, but the three connection combo boxes stay empty,
    // without even the WiFi default.
    server.assignments.reset();
    Load();
    EXPECT_EQ(ItemTexts(tab().comboBoxPerformanceProfileName), (QStringList{"Fast", "Slow"}));
    for (QComboBox* combo : {tab().comboBoxProfileLAN, tab().comboBoxProfileWiFi, tab().comboBoxProfileWAN})
        EXPECT_EQ(combo->count(), 0) << combo->objectName().toStdString();
    EXPECT_TRUE(server.Changes().empty());
}

TEST_F(PerformanceProfileTabTest, AssignmentCombosShowTheLastEntryAndWiFiOffersTheDefault) {
    ServeTwoProfiles();
    Load();
    EXPECT_EQ(ItemTexts(tab().comboBoxProfileLAN), (QStringList{"Fast", "Slow"}));
    EXPECT_EQ(ItemTexts(tab().comboBoxProfileWAN), (QStringList{"Fast", "Slow"}));
    EXPECT_EQ(ItemTexts(tab().comboBoxProfileWiFi), (QStringList{"Fast", "Slow", "Default profile"}));
    EXPECT_EQ(tab().comboBoxProfileLAN->currentText(), "Slow") << "the later of two entries";
    EXPECT_EQ(tab().comboBoxProfileWAN->currentText(), "Fast") << "device class 2 is not the tab's";
    EXPECT_EQ(tab().comboBoxProfileWiFi->currentText(), "Default profile") << "no WiFi entry";
    // Filling a combo box changes its current index, which is the same signal a user's choice
    // gives. Without a guard, loading would write the assignments straight back.
    EXPECT_TRUE(server.Changes().empty()) << "filling sends nothing";

    // WiFi starts on index 2, the default, so both calls are real changes and emit the signal.
    // Setting the index it already has would send nothing.
    tab().comboBoxProfileWiFi->setCurrentIndex(0);
    tab().comboBoxProfileWiFi->setCurrentIndex(2);
    server.results["Assign"] = kApiFailed;
    tab().comboBoxProfileLAN->setCurrentIndex(0);
    // The arguments are connection, device class 0 and profile id. The default profile is sent as
    // -1, and the LAN call is recorded although the server answers it with a failure.
    EXPECT_EQ(server.Changes(),
              (std::vector<Call>{{"Assign", {2, 0, 1}, {}}, {"Assign", {2, 0, -1}, {}}, {"Assign", {1, 0, 1}, {}}}));
    EXPECT_EQ(prompt.WarningsOver(nullptr), QStringList{"Failed to assign performance profile."});
    EXPECT_EQ(tab().comboBoxProfileLAN->currentText(), "Fast") << "the choice stays";
}

TEST_F(PerformanceProfileTabTest, FieldTableShowsNamesValuesAndListKeys) {
    ServeTwoProfiles();
    Load();
    ASSERT_EQ(table()->rowCount(), 4);
    const QStringList names = {"Sound", "Quality", "Colour depth", "Other"};
    const QStringList values = {"Yes", "40", "24 bit", ""};
    // The key is the kind shifted left by eight bits plus the list number: kind 1 with list 3
    // gives 0x103, kind 4 with list 2 gives 0x402. The fields with list number 0 expect 0.
    const uint32_t keys[] = {0x103, 0, 0x402, 0};
    const int kinds[] = {1, 2, 4, 3};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(table()->item(row, 0)->text(), names[row]);
        // The item's type() carries the field id in the name column and the kind in the value
        // column. The ids run from 10 to 13 in row order, hence 10 + row.
        EXPECT_EQ(table()->item(row, 0)->type(), 10 + row) << "the field id";
        EXPECT_EQ(table()->item(row, 1)->text(), values[row]);
        EXPECT_EQ(table()->item(row, 1)->type(), kinds[row]);
        EXPECT_EQ(table()->item(row, 1)->data(Qt::UserRole).toUInt(), keys[row]);
        EXPECT_EQ(table()->item(row, 1)->foreground().color(), QColor(Qt::blue));
        EXPECT_FALSE(table()->item(row, 1)->flags() & Qt::ItemIsEditable);
    }
    tab().comboBoxPerformanceProfileName->setCurrentIndex(1);
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(ValueCell(0), "200000");
}

TEST_F(PerformanceProfileTabTest, NameCellOpensTheSameEditorAndAListEditorOffersEveryListOfTheKey) {
    ServeTwoProfiles();
    Load();
    // Column 0 is passed here, yet the editor appears in column 1. Both columns of a row have to
    // lead to the value cell.
    Page().EditPerformanceProfileField(2, 0);
    auto* combo = qobject_cast<QComboBox*>(table()->cellWidget(2, 1));
    ASSERT_NE(combo, nullptr);
    // The choices come from both lists under (4, 2), in the order the server gave them. The stored
    // 24 selects the second.
    EXPECT_EQ(ItemTexts(combo), (QStringList{"16 bit", "24 bit", "32 bit"}));
    EXPECT_EQ(combo->currentText(), "24 bit");
    EXPECT_TRUE(server.Changes().empty()) << "opening sends nothing";

    // A yes/no field without a list opens an empty combo box.
    Page().EditPerformanceProfileField(0, 1);
    EXPECT_EQ(ValueCell(2), "24 bit") << "the first editor closed";
    combo = qobject_cast<QComboBox*>(table()->cellWidget(0, 1));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 0);

    // A kind without an editor leaves its cell alone.
    Page().EditPerformanceProfileField(3, 1);
    EXPECT_EQ(table()->cellWidget(3, 1), nullptr);
    // Asking for row 3 closed the combo box in row 0, so its text is back even though the new row
    // opened no editor.
    EXPECT_EQ(ValueCell(0), "Yes");
    EXPECT_EQ(ValueCell(3), "");
}

TEST_F(PerformanceProfileTabTest, SpinEditSendsOnlyANewValueAndOnlyOnce) {
    ServeTwoProfiles();
    Load();
    Page().EditPerformanceProfileField(1, 1);
    auto* spin = qobject_cast<QSpinBox*>(table()->cellWidget(1, 1));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 5);
    EXPECT_EQ(spin->maximum(), 95);
    EXPECT_EQ(spin->value(), 40);
    // Going to 41 and back changes the value twice without finishing the edit. Nothing may be sent
    // on the way, and the comparison at the end is with the stored 40.
    spin->setValue(41);
    spin->setValue(40);
    emit spin->editingFinished();
    EXPECT_TRUE(server.Changes().empty()) << "ended on the old value";

    spin->setValue(60);
    emit spin->editingFinished();
    // Qt can emit editingFinished twice for one edit, on Enter and again when the focus leaves.
    // The second signal must find 60 already stored and stay silent.
    emit spin->editingFinished();
    EXPECT_EQ(server.Changes(), (std::vector<Call>{{"Set", {1, 11, 60}, {}}}));
    // Opening another row closes the spin box, which brings the cell's text back for reading.
    Page().EditPerformanceProfileField(0, 0);
    EXPECT_EQ(ValueCell(1), "60");
}

TEST_F(PerformanceProfileTabTest, StoredNumberOutsideItsRangeOpensAClampedSpinBox) {
    ServeTwoProfiles();
    Load();
    tab().comboBoxPerformanceProfileName->setCurrentIndex(1);
    Page().EditPerformanceProfileField(0, 1);
    auto* spin = qobject_cast<QSpinBox*>(table()->cellWidget(0, 1));
    ASSERT_NE(spin, nullptr);
    // QSpinBox limits a value to its range, so the stored 200000 opens as 95.
    EXPECT_EQ(spin->value(), 95);
}

TEST_F(PerformanceProfileTabTest, FailedSetKeepsTheChoiceInTheEditorAndTheOldTextInTheCell) {
    ServeTwoProfiles();
    Load();
    server.results["Set"] = kApiFailed;
    Page().EditPerformanceProfileField(2, 1);
    auto* combo = qobject_cast<QComboBox*>(table()->cellWidget(2, 1));
    ASSERT_NE(combo, nullptr);
    // A combo box sends as soon as its index changes, with no finishing step. Index 2 is "32 bit",
    // so the call carries profile 1, field 12 and value 32.
    combo->setCurrentIndex(2);
    EXPECT_EQ(server.Changes(), (std::vector<Call>{{"Set", {1, 12, 32}, {}}}));
    EXPECT_EQ(combo->currentText(), "32 bit");
    EXPECT_TRUE(prompt.boxes.empty()) << "a failed set shows no message";
    Page().EditPerformanceProfileField(1, 1);
    EXPECT_EQ(ValueCell(2), "24 bit");

    server.results.erase("Set");
    Page().EditPerformanceProfileField(2, 1);
    // The earlier editor was closed when row 1 opened, so the combo box is looked up again rather
    // than reused through `combo`.
    qobject_cast<QComboBox*>(table()->cellWidget(2, 1))->setCurrentIndex(0);
    Page().EditPerformanceProfileField(0, 1);
    EXPECT_EQ(ValueCell(2), "16 bit");
}

TEST_F(PerformanceProfileTabTest, CreatingSelectsTheNewProfile) {
    ServeTwoProfiles();
    Load();
    // The watch has to exist before the click, because the modal dialog runs inside click() and
    // the test regains control only after it closes.
    ModalDialogWatch watch([](QDialog& dialog) {
        dialog.findChild<QLineEdit*>()->setText("Fast copy");
        ButtonWithText(dialog, "Create Profile")->click();
    });
    tab().pushButtonCreatePerformanceProfile->click();
    EXPECT_EQ(watch.opened, QStringList{"CreatePerformanceProfileDialog"});
    // The 1 is the template's id, here "Fast", which the dialog had selected without the test
    // choosing it. That explains the four rows expected below.
    EXPECT_EQ(server.Changes(), (std::vector<Call>{{"Add", {1}, "Fast copy"}}));
    EXPECT_EQ(ItemTexts(tab().comboBoxPerformanceProfileName), (QStringList{"Fast", "Slow", "Fast copy"}));
    EXPECT_EQ(tab().comboBoxPerformanceProfileName->currentText(), "Fast copy");
    EXPECT_EQ(table()->rowCount(), 4) << "the new profile's fields, made from its template";
}

TEST_F(PerformanceProfileTabTest, DeletingTheSelectedProfileShowsTheFirstAndAnotherKeepsTheSelection) {
    ServeTwoProfiles();
    // "Slow" is served as not deletable by default, so this has to be changed before Load() for
    // the dialog to offer it.
    server.profiles[2].deletable = true;
    server.profiles[3] = {"Third", true, {FieldSpec{2, 0, 11, 7}}};
    Load();
    tab().comboBoxPerformanceProfileName->setCurrentIndex(2);
    const auto delete_choosing = [&](const QString& name) {
        // The answer is queued before the click because the confirmation comes up while click() is
        // still running.
        prompt.answers.push_back(QMessageBox::Yes);
        ModalDialogWatch watch([&](QDialog& dialog) {
            auto* combo = dialog.findChild<QComboBox*>();
            combo->setCurrentIndex(combo->findText(name));
            ButtonWithText(dialog, "Delete Profile")->click();
        });
        tab().pushButtonDeletePerformanceProfile->click();
    };
    // Removing "Slow" moves "Third" from index 2 to index 1. The selection therefore has to be
    // kept by profile and not by position, and the 7 shows that the table still belongs to it.
    delete_choosing("Slow");
    EXPECT_EQ(ItemTexts(tab().comboBoxPerformanceProfileName), (QStringList{"Fast", "Third"}));
    EXPECT_EQ(tab().comboBoxPerformanceProfileName->currentText(), "Third");
    EXPECT_EQ(ValueCell(0), "7");

    delete_choosing("Third");
    EXPECT_EQ(tab().comboBoxPerformanceProfileName->currentText(), "Fast");
    EXPECT_EQ(table()->rowCount(), 4);
    EXPECT_EQ(server.Changes(), (std::vector<Call>{{"Remove", {2}, {}}, {"Remove", {3}, {}}}));
}

TEST_F(PerformanceProfileTabTest, ResetsAskFirstAndReportTheirFailures) {
    ServeTwoProfiles();
    Load();
    // The answers are used in order: the first click is declined and sends nothing, the second is
    // accepted and fails. That makes one Reset call but three boxes, two questions and one failure
    // message.
    prompt.answers = {QMessageBox::No, QMessageBox::Yes};
    tab().pushButtonCustomizePerformanceProfileRestoreDefaults->click();
    server.results["Reset"] = kApiFailed;
    tab().pushButtonCustomizePerformanceProfileRestoreDefaults->click();
    EXPECT_EQ(server.Changes(), (std::vector<Call>{{"Reset", {1, 0}, {}}}));
    ASSERT_EQ(prompt.boxes.size(), 3u);
    EXPECT_EQ(prompt.boxes[0].kind, BoxKind::kQuestion);
    EXPECT_EQ(prompt.boxes[0].text, "Reset selected performance profile?");
    EXPECT_EQ(prompt.boxes[0].parent, &Page());
    EXPECT_EQ(prompt.boxes[2].text, "Failed to reset selected performance profile.");

    // The assignment reset refills the combo boxes even when it fails.
    prompt.boxes.clear();
    server.calls.clear();
    server.results["Assign"] = kApiFailed;
    // The server's assignments change behind the page's back, so the combo boxes can show the new
    // state only if they were read again. The single entry gives WiFi profile 2.
    server.assignments = std::vector<AssignmentEntry>{{2, 0, 2}};
    prompt.answers = {QMessageBox::Yes};
    tab().pushButtonAssignPerformanceProfilesRestoreDefaults->click();
    EXPECT_EQ(server.Changes(), (std::vector<Call>{{"Assign", {0, 0, 0}, {}}}));
    EXPECT_EQ(prompt.boxes.back().text, "Failed to reset performance profiles assignment.");
    EXPECT_EQ(tab().comboBoxProfileWiFi->currentText(), "Slow");
    // LAN has no entry any more and, unlike WiFi, no default item to fall back on, so nothing is
    // selected.
    EXPECT_EQ(tab().comboBoxProfileLAN->currentIndex(), -1);
}

TEST_F(PerformanceProfileTabTest, AdvancedDialogClosesIntoRefilledCombos) {
    ServeTwoProfiles();
    Load();
    ModalDialogWatch watch([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Low-Speed Network Performance Profiles");
        // The dialog's first combo box is the one for device class 0, as the recorded call shows.
        // That is the class the tab displays, so the choice has to come back in its WAN box.
        dialog.findChildren<QComboBox*>().first()->setCurrentIndex(1);
        dialog.accept();
    });
    tab().pushButtonProfileWAN->click();
    EXPECT_EQ(watch.opened, QStringList{"PerformanceProfilesAdvancedAssignment"});
    EXPECT_EQ(server.Changes(), (std::vector<Call>{{"Assign", {3, 0, 2}, {}}}));
    EXPECT_EQ(tab().comboBoxProfileWAN->currentText(), "Slow");
}

TEST_F(PerformanceProfileTabTest, TabWidgetsTakeTheFocusBetweenTheRemotePasswordAndApply) {
    const char* const order[] = {"lineEditRemoteConsolePassword",
                                 "comboBoxProfileLAN",
                                 "pushButtonProfileLAN",
                                 "comboBoxProfileWiFi",
                                 "pushButtonProfileWiFi",
                                 "comboBoxProfileWAN",
                                 "pushButtonProfileWAN",
                                 "pushButtonCreatePerformanceProfile",
                                 "pushButtonDeletePerformanceProfile",
                                 "pushButtonAssignPerformanceProfilesRestoreDefaults",
                                 "comboBoxPerformanceProfileName",
                                 "pushButtonCustomizePerformanceProfileRestoreDefaults",
                                 "tableWidgetPerformanceProfileFields",
                                 "pushButtonApply"};
    for (size_t index = 1; index < std::size(order); ++index) {
        // Each step starts from the expected predecessor, looked up by name, so one misplaced
        // widget does not shift the comparisons after it.
        QWidget* from = Page().findChild<QWidget*>(order[index - 1]);
        ASSERT_NE(from, nullptr) << order[index - 1];
        // Skip what takes no focus (labels, group boxes, the tab page) and
        // what Qt keeps inside a widget (a table's viewport, say).
        QWidget* next = from->nextInFocusChain();
        // The focus chain is a ring, so the walk does not run off its end. A wrong focusable
        // widget with a name stops it and fails the comparison instead of being skipped.
        while (next && (next->objectName().isEmpty() || next->focusPolicy() == Qt::NoFocus))
            next = next->nextInFocusChain();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->objectName().toStdString(), order[index]) << "after " << order[index - 1];
    }
}

}  // namespace
