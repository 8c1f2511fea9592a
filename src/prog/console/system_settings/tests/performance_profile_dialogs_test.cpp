// The three performance-profile dialogs headless over a page loaded from
// the stand-in server: what they offer, what they send, their messages in
// order, and PNGs of each dialog and of the tab.
#include "console/system_settings/performance_profile_dialogs.h"
#include "console/core/hv_custom_event.h"
#include "console/system_settings/system_settings_view.h"
#include "console_test_app.h"
#include "performance_profile_server.h"
#include "system_settings_standins.h"
#include "visible_texts.h"
#include "widget_texts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Call = ProfileServerStandin::Call;
using profile_blocks::FieldSpec;

// SetUp fills the server, but the page is built only at the first call of Page(). A test can
// therefore still change the server beforehand and get a page loaded from the changed data.
class PerformanceProfileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, because Qt widgets need an application object before they are built.
        ConsoleTestApp();
        server.profiles[1] = {"Fast", true, {FieldSpec{2, 0, 11, 40}, FieldSpec{4, 2, 12, 24}}};
        server.profiles[2] = {"Slow", false, {FieldSpec{2, 0, 11, 10}}};
        // Each entry is network kind, device class and profile id. Class 1 on network 2 has two
        // entries on purpose, so that a test can tell which one wins; classes 0, 2 and 3 have none
        // there.
        server.assignments = std::vector<AssignmentEntry>{{2, 1, 1}, {2, 1, 2}, {2, 4, 1}, {1, 0, 2}};
        server.descriptions = {{11, QString("Quality"), {}, {{5, 95}}}, {12, QString("Colour depth"), {}, {}}};
        server.valueLists = {{4, 2, {{16, "16 bit"}, {24, "24 bit"}}}};
    }

    // The page loaded from the server as it stands.
    SystemSettingsView& Page() {
        if (!page_) {
            page_ = std::make_unique<SystemSettingsView>(nullptr,
                                                         SystemSettingsServices{&server, &station, true, true, true});
            // The event is delivered directly, so the page loads without a window being shown. The
            // calls made by that load are then forgotten, and tests see just what the dialogs
            // cause.
            QEvent shown(CommandEventType(ConsoleCommand::kPageShown));
            QCoreApplication::sendEvent(page_.get(), &shown);
            server.calls.clear();
        }
        return *page_;
    }

    // The page is given pointers to the station and the server. Members are destroyed in reverse
    // order, so page_ has to stay below them to go first.
    StationApiStandin station;
    ProfileServerStandin server;
    ScriptedPrompt prompt;
    std::unique_ptr<SystemSettingsView> page_;
};

// The combo boxes of the advanced dialog in their order on screen: default,
// P410/P420, P610, Z610, Mellick.
QList<QComboBox*> AdvancedCombos(PerformanceProfilesAdvancedAssignment& dialog) {
    // The positions differ from the class numbers that are sent: positions 0 to 4 stand for
    // classes 0, 2, 1, 4 and 3. The tests rely on findChildren returning the boxes in the order in
    // which the dialog holds them.
    return dialog.findChildren<QComboBox*>();
}

TEST_F(PerformanceProfileDialogsTest, AdvancedDialogOffersTheDefaultProfileForTheDefaultClassOnlyOnWireless) {
    const struct {
        int kind;
        const char* title;
        bool default_offered;
    } rows[] = {
        {1, "High-Speed Network Performance Profiles", false},
        {2, "Wireless Network Performance Profiles", true},
        {3, "Low-Speed Network Performance Profiles", false},
    };
    for (const auto& row : rows) {
        PerformanceProfilesAdvancedAssignment dialog(&Page(), row.kind, &Page());
        EXPECT_EQ(dialog.windowTitle(), row.title);
        const QList<QComboBox*> combos = AdvancedCombos(dialog);
        ASSERT_EQ(combos.size(), 5);
        // Only the first box changes with the network kind. The other four offer both profiles and
        // "Default profile" on each of the three networks.
        EXPECT_EQ(combos[0]->findText("Default profile") >= 0, row.default_offered) << row.kind;
        for (int i = 1; i < 5; ++i) EXPECT_EQ(ItemTexts(combos[i]), (QStringList{"Fast", "Slow", "Default profile"}));
    }
    // Building a dialog fills and selects its boxes, and that must not reach the server as an
    // assignment.
    EXPECT_TRUE(server.Changes().empty());
}

TEST_F(PerformanceProfileDialogsTest, AdvancedDialogSelectsTheLastEntryPerClassAndSendsChoices) {
    // Network 2 has entries for classes 1 and 4 only. Class 1 is given profile 1 and then profile
    // 2, so position 2 must show "Slow", and the boxes without an entry show "Default profile".
    PerformanceProfilesAdvancedAssignment dialog(&Page(), 2, &Page());
    const QList<QComboBox*> combos = AdvancedCombos(dialog);
    EXPECT_EQ(combos[0]->currentText(), "Default profile");
    EXPECT_EQ(combos[1]->currentText(), "Default profile") << "P410/P420: no entry";
    EXPECT_EQ(combos[2]->currentText(), "Slow") << "P610: the later entry";
    EXPECT_EQ(combos[3]->currentText(), "Fast") << "Z610";
    EXPECT_TRUE(server.Changes().empty()) << "selecting sends nothing";

    // The box starts on "Default profile", so both lines are real changes; setting the same index
    // again would raise no change signal. Index 0 sends profile 1, and index 2, the default, is
    // sent as -1.
    combos[4]->setCurrentIndex(0);
    combos[4]->setCurrentIndex(2);
    // Set only now, so the two assignments above succeed and just the next one fails.
    server.results["Assign"] = kApiFailed;
    combos[1]->setCurrentIndex(1);
    EXPECT_EQ(server.Changes(),
              (std::vector<Call>{{"Assign", {2, 3, 1}, {}}, {"Assign", {2, 3, -1}, {}}, {"Assign", {2, 2, 2}, {}}}));
    EXPECT_EQ(prompt.WarningsOver(nullptr), QStringList{"Failed to assign performance profile."});
    // The box keeps the user's choice although the server refused it.
    EXPECT_EQ(combos[1]->currentText(), "Slow");
}

TEST_F(PerformanceProfileDialogsTest, AdvancedResetWithEveryCallFailingWarnsForEachClassInOrder) {
    PerformanceProfilesAdvancedAssignment dialog(&Page(), 1, &Page());
    // Every assignment fails from here on, which shows that a failed class does not keep the reset
    // from trying the remaining ones.
    server.results["Assign"] = kApiNotImplemented;
    prompt.answers = {QMessageBox::Yes};
    ButtonWithText(dialog, "Restore Defaults")->click();
    ASSERT_FALSE(prompt.boxes.empty());
    EXPECT_EQ(prompt.boxes[0].kind, BoxKind::kQuestion);
    EXPECT_EQ(prompt.boxes[0].text, "Reset performance profiles assignment?");
    EXPECT_EQ(prompt.boxes[0].parent, &dialog);
    // The question has been checked and is taken off, so that only the warnings are left to
    // compare.
    prompt.boxes.erase(prompt.boxes.begin());
    EXPECT_EQ(
        prompt.WarningsOver(nullptr),
        (QStringList{"Failed to reset default performance profile.", "Failed to reset P410/P420 performance profile.",
                     "Failed to reset P610 performance profile.", "Failed to reset Z610 performance profile.",
                     "Failed to reset Mellick performance profile."}));
    // The calls go out in the order on screen, so the classes run 0, 2, 1, 4, 3. A reset sends 0
    // as the profile, unlike the choice of "Default profile" in a box, which sends -1.
    EXPECT_EQ(server.Changes(), (std::vector<Call>{{"Assign", {1, 0, 0}, {}},
                                                   {"Assign", {1, 2, 0}, {}},
                                                   {"Assign", {1, 1, 0}, {}},
                                                   {"Assign", {1, 4, 0}, {}},
                                                   {"Assign", {1, 3, 0}, {}}}));
}

TEST_F(PerformanceProfileDialogsTest, AdvancedResetReselectsFromTheReloadedTableWithoutSending) {
    PerformanceProfilesAdvancedAssignment dialog(&Page(), 2, &Page());
    const QList<QComboBox*> combos = AdvancedCombos(dialog);
    // Makes sure that a box really has to change, since otherwise the reset could leave the
    // selection as it was and still pass.
    ASSERT_EQ(combos[2]->currentText(), "Slow");
    prompt.answers = {QMessageBox::Yes};
    ButtonWithText(dialog, "Restore Defaults")->click();
    for (QComboBox* combo : combos) EXPECT_EQ(combo->currentText(), "Default profile");
    // The five are the resets themselves. The boxes for P610 and Z610 then change back to "Default
    // profile", and a sixth call would mean that this change was taken for a choice by the user.
    EXPECT_EQ(server.Changes().size(), 5u) << "re-selection sends nothing";
    for (const AssignmentEntry& entry : Page().AssignmentTable())
        EXPECT_NE(entry.networkKind, 2) << "the page's table was reloaded";

    prompt.answers = {QMessageBox::No};
    server.calls.clear();
    ButtonWithText(dialog, "Restore Defaults")->click();
    // Looks at all recorded calls and not just at Changes(), so after a No the table must not be
    // read again either.
    EXPECT_TRUE(server.calls.empty());
}

TEST_F(PerformanceProfileDialogsTest, CreateRefusesEmptyAndTakenNamesAndSendsAnyOther) {
    CreatePerformanceProfileDialog dialog(&Page(), &Page());
    auto* name = dialog.findChild<QLineEdit*>();
    QPushButton* create = ButtonWithText(dialog, "Create Profile");
    // 255 characters are what the name buffer holds besides its terminator, so the field accepts
    // no name that would have to be cut.
    EXPECT_EQ(name->maxLength(), 255);
    create->click();
    name->setText("Slow");
    create->click();
    EXPECT_EQ(prompt.WarningsOver(nullptr),
              (QStringList{"Please, enter profile name.", "Profile with this name already exists."}));
    EXPECT_TRUE(server.Changes().empty());

    server.results["Add"] = kApiFailed;
    // Names are compared with regard to case: "Slow" was refused as taken, while "slow" gets as
    // far as the server.
    name->setText("slow");
    create->click();
    EXPECT_EQ(prompt.boxes.back().text, "Failed to create performance profile.");
    // The id stays 0 after a failure, which is how a caller can tell that nothing was created.
    EXPECT_EQ(dialog.createdProfileId, 0);

    server.results.erase("Add");
    // Index 1 selects the second profile as the template, so the repeated call carries 2 where the
    // failed one carried 1.
    dialog.findChild<QComboBox*>()->setCurrentIndex(1);
    create->click();
    EXPECT_EQ(server.Changes(), (std::vector<Call>{{"Add", {1}, "slow"}, {"Add", {2}, "slow"}}));
    EXPECT_EQ(dialog.createdProfileId, 100);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ProfileNameBuffer, HoldsUpTo255CharactersWithTheTerminatorZeroFilled) {
    // 255 characters fill positions 0 to 254 and leave the last of the 256 for the terminator. The
    // longer name below must be cut so that this position stays zero.
    const WideProfileName full = ToWideProfileName(QString(255, 'x'));
    EXPECT_EQ(full.characters[254], L'x');
    EXPECT_EQ(full.characters[255], 0);
    const WideProfileName longer = ToWideProfileName(QString(300, 'y'));
    EXPECT_EQ(longer.characters[255], 0);
    // The last character takes two UTF-16 units in the QString but must become one 32-bit
    // character here. The text therefore fills positions 0 to 5, and the rest has to be zero.
    const WideProfileName wide = ToWideProfileName(QString::fromUtf8("Büro \xF0\x9F\x98\x80"));
    EXPECT_EQ(wide.characters[1], 0xFC);
    EXPECT_EQ(static_cast<uint32_t>(wide.characters[5]), 0x1F600u) << "one 32-bit character, not two halves";
    for (int i = 6; i < 256; ++i) EXPECT_EQ(wide.characters[i], 0) << i;
}

TEST_F(PerformanceProfileDialogsTest, CreateWithoutProfilesCanOnlyClose) {
    // Has to come before the first Page(), because the page reads the profiles when it loads.
    server.profiles.clear();
    CreatePerformanceProfileDialog dialog(&Page(), &Page());
    EXPECT_EQ(dialog.findChild<QComboBox*>()->count(), 0);
    EXPECT_FALSE(ButtonWithText(dialog, "Create Profile")->isEnabled());
    ButtonWithText(dialog, "Close")->click();
    // Close accepts the dialog just as a successful creation does, so result() does not tell the
    // two apart; createdProfileId does.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(PerformanceProfileDialogsTest, DeleteOffersOnlyDeletableProfilesAndAsksFirst) {
    DeletePerformanceProfileDialog dialog(&Page(), &Page());
    // Profile 2 is not marked deletable, so "Slow" is missing from the choice.
    EXPECT_EQ(ItemTexts(dialog.findChild<QComboBox*>()), QStringList{"Fast"});
    QPushButton* remove = ButtonWithText(dialog, "Delete Profile");
    // The failure's warning takes the Ok between the questions.
    prompt.answers = {QMessageBox::No, QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Yes};
    remove->click();
    // The first answer was No, and nothing may have been sent.
    EXPECT_TRUE(server.Changes().empty());
    server.results["Remove"] = kApiFailed;
    remove->click();
    EXPECT_EQ(prompt.boxes.back().text, "Failed to delete performance profile.");
    // After a failure the id stays 0 and the dialog can be used again: the next click asks and
    // sends once more.
    EXPECT_EQ(dialog.deletedProfileId, 0);
    server.results.erase("Remove");
    remove->click();
    EXPECT_EQ(dialog.deletedProfileId, 1);
    // Two calls for three clicks: the refused question sent none, the failed try and the
    // successful one sent one each.
    EXPECT_EQ(server.Changes(), (std::vector<Call>{{"Remove", {1}, {}}, {"Remove", {1}, {}}}));
}

TEST_F(PerformanceProfileDialogsTest, NoDeletableProfileGivesNoProfilesToDelete) {
    // Changed before the page is loaded, so no profile is left that may be deleted, although both
    // still exist.
    server.profiles[1].deletable = false;
    DeletePerformanceProfileDialog dialog(&Page(), &Page());
    EXPECT_EQ(dialog.findChild<QLabel*>()->text(), "No profiles to delete.");
    EXPECT_FALSE(dialog.findChild<QComboBox*>()->isEnabled());
    EXPECT_FALSE(ButtonWithText(dialog, "Delete Profile")->isEnabled());
    ButtonWithText(dialog, "Close")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(PerformanceProfileDialogsTest, EveryOperationNotImplementedLeavesTheDialogsEmpty) {
    // Set before the page loads, so the page itself has neither profiles nor assignments to hand
    // to the dialogs.
    server.AllNotImplemented();
    DeletePerformanceProfileDialog remove(&Page(), &Page());
    EXPECT_EQ(remove.findChild<QLabel*>()->text(), "No profiles to delete.");
    CreatePerformanceProfileDialog create(&Page(), &Page());
    EXPECT_FALSE(ButtonWithText(create, "Create Profile")->isEnabled());
    // Network 2 is used because there the first box offers "Default profile" too, so one
    // expectation fits all five boxes.
    PerformanceProfilesAdvancedAssignment advanced(&Page(), 2, &Page());
    for (QComboBox* combo : AdvancedCombos(advanced)) EXPECT_EQ(ItemTexts(combo), QStringList{"Default profile"});
}

// PNGs of the three dialogs and of the tab with the stand-in's data.
TEST_F(PerformanceProfileDialogsTest, GrabsTheDialogsAndTheTab) {
    // `size` is what the dialog must have once shown, and `texts` are strings that must be visible
    // in it, so a cut or missing label fails even though the image is not compared with a stored
    // one.
    struct Shot {
        QString name;
        std::unique_ptr<QDialog> dialog;
        QSize size;
        QStringList texts;
    };
    Shot shots[] = {
        {"performance-profiles-advanced",
         std::make_unique<PerformanceProfilesAdvancedAssignment>(&Page(), 2, &Page()),
         {300, 300},
         {"Default:", "P410/P420 device:", "P610 device:", "Z610 device:", "Mellick:", "Restore Defaults"}},
        {"performance-profile-create",
         std::make_unique<CreatePerformanceProfileDialog>(&Page(), &Page()),
         {300, 150},
         {"Select template performance profile:", "Enter profile name:", "Create Profile", "Close"}},
        {"performance-profile-delete",
         std::make_unique<DeletePerformanceProfileDialog>(&Page(), &Page()),
         {300, 100},
         {"Select performance profile to delete:", "Delete Profile", "Close"}},
    };
    for (Shot& shot : shots) {
        shot.dialog->show();
        EXPECT_EQ(shot.dialog->size(), shot.size) << shot.name.toStdString();
        const QImage image = GrabToPng(*shot.dialog, shot.name);
        EXPECT_EQ(image.size(), shot.size);
        // More than two colours mean that something was drawn beyond a plain background with one
        // other colour.
        EXPECT_GT(ColourCount(image, image.rect()), 2) << shot.name.toStdString();
        const QStringList shown = VisibleTexts(*shot.dialog);
        for (const QString& text : shot.texts) EXPECT_TRUE(shown.contains(text)) << text.toStdString();
        shot.dialog->hide();
    }

    SystemSettingsView& page = Page();
    // The tab is selected before the page is shown and grabbed, since texts on a tab that is not
    // current are not visible.
    page.Form().tabSettings->setCurrentWidget(page.Form().widgetPerformanceProfiles);
    page.show();
    const QImage image = GrabToPng(page, "system-settings-performance-profiles");
    EXPECT_EQ(image.size(), page.size());
    EXPECT_GT(ColourCount(image, image.rect()), 2);
    const QStringList shown = VisibleTexts(page);
    for (const char* text : {"Assign Performance Profiles", "High-speed network:", "Wireless network:",
                             "Low-speed network:", "Create Profile", "Delete Profile", "Select performance profile:"})
        EXPECT_TRUE(shown.contains(text)) << text;
    // The first row belongs to field 11 of the profile "Fast". Its text comes from the server's
    // descriptions, so this also checks that the table looks up names instead of showing ids.
    EXPECT_EQ(page.ProfilesForm().tableWidgetPerformanceProfileFields->item(0, 0)->text(), "Quality");
    EXPECT_FALSE(page.Form().pushButtonApply->isVisible()) << "hidden on this tab";
}

}  // namespace
