// The Profiles page on the offscreen platform with its file in a private
// folder: rows and placeholder, the context menu, deleting, and which
// dialog edits a profile.
#include "console/profiles/list_view_profiles.h"
#include "clientlib/qt/device_record.h"
#include "console/core/hv_custom_event.h"
#include "console_test_app.h"
#include "modal_watch.h"
#include "sim_records.h"
#include "temp_dir.h"
#include "visible_texts.h"

#include <arpa/inet.h>

#include <QFile>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// A stored profile of a simulated device: `model` 420 is an older P-series
// device.
KeldDev* Profile(const char* name, std::uint32_t model, std::uint32_t build) {
    const std::uint32_t address = inet_addr("127.0.0.2");
    // Any model other than the two constants goes to sim_older with its number passed on, so 420
    // makes an older device of model 420.
    devsim::SimDevice device = model == kKeldModelZ610   ? devsim::sim_z610(address, 1)
                               : model == kKeldModelP610 ? devsim::sim_p610(address, 1)
                                                         : devsim::sim_older(address, 1, model);
    device.name = name;
    // Zero means "keep the simulator's own build number", so a real build of 0 cannot be asked for
    // here.
    if (build) device.build_number = build;
    // The caller gets a reference of its own and has to release it, as PageWith does after adding
    // the record.
    return SimRecord(device, device.heads.front());
}

// Column 0 of the top-level rows in the tree's present order. The placeholder row counts like any
// other, so an empty page gives one text and not an empty list.
QStringList Rows(const QTreeWidget& tree) {
    QStringList rows;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) rows << tree.topLevelItem(i)->text(0);
    return rows;
}

// Searches column 0 of the top-level rows and gives null if the name is not there. Several tests
// use the result unchecked, so they must ask for a name that is on the page.
QTreeWidgetItem* Row(const QTreeWidget& tree, const QString& name) {
    const auto found = tree.findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

class ProfilesPageTest : public ::testing::Test {
protected:
    void SetUp() override { ConsoleTestApp(); }

    // A page over the file holding `names` (P610 profiles of older firmware).
    std::unique_ptr<ListViewProfiles> PageWith(const QStringList& names) {
        {
            // The writer is gone before the page under test is made, so the rows the page shows
            // come from the file and not from records shared in memory.
            ListViewProfiles writer(file_);
            for (const QString& name : names) {
                KeldDev* profile = Profile(name.toUtf8().constData(), kKeldModelP610, 0);
                writer.AddProfile(profile);
                // Drops only the reference taken here. The writer still needs the record for
                // SaveProfiles below, so it has to hold one of its own.
                profile->Release();
            }
            // With no names nothing is saved, which leaves a file the test wrote itself, or its
            // absence, as it is. The placeholder test depends on that.
            if (!names.isEmpty()) {
                EXPECT_TRUE(writer.SaveProfiles());
            }
        }
        auto page = std::make_unique<ListViewProfiles>(file_);
        // The tests click at points taken from row rectangles, so the page gets a fixed size and
        // is shown before its rows are filled.
        page->resize(400, 300);
        page->show();
        page->Refresh();
        return page;
    }

    // The centre of a row in the tree viewport's coordinates.
    static QPoint At(const QTreeWidget& tree, QTreeWidgetItem* item) { return tree.visualItemRect(item).center(); }

    // Declared before file_, whose initialiser asks it for the path; members are built in the
    // order of declaration.
    TempDir folder_;
    const QString file_ = QString::fromStdString(folder_.File("Profiles.xml"));
    // A test sets `answers` before the action and reads `boxes` after it. The boxes of several
    // actions in one test add up.
    ScriptedPrompt prompt_;
};

TEST_F(ProfilesPageTest, MissingOrEmptyFileShowsOneDisabledPlaceholderWithoutMenu) {
    // No file, an empty file and a valid list without profiles must look the same. The cast gives
    // all three elements the type const char*; a bare nullptr would keep the loop from deducing
    // one.
    for (const char* content : {static_cast<const char*>(nullptr), "", "<?xml version=\"1.0\"?>\n<ProfileList/>\n"}) {
        SCOPED_TRACE(content ? content : "(no file)");
        // The rounds share one path, so the file of the round before has to go first.
        QFile::remove(file_);
        if (content) write_text(file_.toStdString(), content);
        auto page = PageWith({});
        QTreeWidget& tree = *page->Tree();
        ASSERT_EQ(Rows(tree), QStringList{"No profiles found."});
        QTreeWidgetItem* placeholder = tree.topLevelItem(0);
        EXPECT_FALSE(placeholder->flags() & Qt::ItemIsEnabled);

        // A right click on it selects nothing, so no menu opens.
        const QPoint at = At(tree, placeholder);
        QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, at);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(tree.selectedItems().isEmpty());
        PopupMenuDriver menu;
        page->OnContextMenu(at);
        // Runs the event loop for a moment, so that a menu opened late would be noticed too.
        QTest::qWait(50);
        EXPECT_FALSE(menu.entries.has_value());

        // Nor does a double click edit anything.
        ModalDialogWatch dialogs;
        // Calling the slot directly tests the page's own check, not the way Qt treats clicks on a
        // disabled row.
        page->DoubleClicked(placeholder, 0);
        EXPECT_TRUE(dialogs.opened.isEmpty());
    }
}

TEST_F(ProfilesPageTest, TwoSelectedRowsDisableEditAndAskThePluralQuestion) {
    auto page = PageWith({"alpha", "beta", "gamma"});
    QTreeWidget& tree = *page->Tree();
    const QByteArray before = QByteArray::fromStdString(read_text(file_.toStdString()));
    Row(tree, "alpha")->setSelected(true);
    Row(tree, "gamma")->setSelected(true);

    // The answer and the menu driver must be in place before OnContextMenu, because the menu and
    // the question it leads to have both run by the time that call returns.
    prompt_.answers = {QMessageBox::No};
    PopupMenuDriver menu("Delete Profile...");
    page->OnContextMenu(At(tree, Row(tree, "alpha")));
    ASSERT_TRUE(menu.entries.has_value());
    EXPECT_EQ(*menu.entries, (QList<MenuEntry>{{"Edit Profile...", false}, {"", true}, {"Delete Profile...", true}}));
    ASSERT_EQ(prompt_.boxes.size(), 1u);
    EXPECT_EQ(prompt_.boxes[0].kind, BoxKind::kQuestion);
    EXPECT_EQ(prompt_.boxes[0].text, "Do you want to delete 2 selected profiles?");
    EXPECT_EQ(prompt_.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // With No as the default, pressing Enter by habit deletes nothing.
    EXPECT_EQ(prompt_.boxes[0].default_button, QMessageBox::No);

    // After the refusal both the rows and the bytes of the file must be what they were.
    EXPECT_EQ(Rows(tree), (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_EQ(QByteArray::fromStdString(read_text(file_.toStdString())), before);
}

TEST_F(ProfilesPageTest, DeletingOneProfileRewritesThePrivateFileWithoutIt) {
    auto page = PageWith({"alpha", "beta"});
    QTreeWidget& tree = *page->Tree();
    Row(tree, "alpha")->setSelected(true);

    prompt_.answers = {QMessageBox::Yes};
    PopupMenuDriver menu("Delete Profile...");
    page->OnContextMenu(At(tree, Row(tree, "alpha")));
    ASSERT_TRUE(menu.entries.has_value());
    EXPECT_EQ(menu.entries->front(), (MenuEntry{"Edit Profile...", true}));
    ASSERT_EQ(prompt_.boxes.size(), 1u);
    // One row gets a text of its own without a number, unlike the plural question with its count.
    EXPECT_EQ(prompt_.boxes[0].text, "Do you want to delete selected profile?");
    EXPECT_EQ(Rows(tree), QStringList{"beta"});

    // The file holds device passwords: only its owner may read it.
    EXPECT_EQ(file_mode(file_.toStdString()) & 0777, 0600u);
    // A second object on the same path shows what was really written. Its constructor alone loads
    // the records, so FindProfile works without a Refresh.
    ListViewProfiles reread(file_);
    EXPECT_EQ(reread.FindProfile("alpha"), nullptr);
    EXPECT_NE(reread.FindProfile("beta"), nullptr);
}

TEST_F(ProfilesPageTest, AFailedSaveIsReportedOnceAndTheFileIsNotTouched) {
    auto page = PageWith({"alpha", "beta", "gamma"});
    // A folder where the file should be: the replacing rename must fail.
    const QString blocked = QString::fromStdString(folder_.File("blocked"));
    // The inner folder makes `Profiles.xml` a folder with content. That it still exists at the end
    // shows that the save did not remove anything to make room.
    ASSERT_TRUE(QDir().mkpath(blocked + "/Profiles.xml/inside"));
    ListViewProfiles failing(blocked + "/Profiles.xml");
    for (const char* name : {"alpha", "beta"}) {
        KeldDev* profile = Profile(name, kKeldModelP610, 0);
        failing.AddProfile(profile);
        profile->Release();
    }
    // The records were added in memory only; this call makes the rows that Row() looks up below.
    failing.Refresh();
    QTreeWidget& tree = *failing.Tree();
    for (const char* name : {"alpha", "beta"}) {
        SCOPED_TRACE(name);
        // Leaves exactly one row selected, in line with the count of 1 passed to DeleteProfiles.
        tree.clearSelection();
        Row(tree, name)->setSelected(true);
        prompt_.answers = {QMessageBox::Yes};
        failing.DeleteProfiles(1);
    }
    // The boxes of both rounds are in the list, questions included, so only the critical ones are
    // counted: two failed saves, one report.
    QStringList critical;
    for (const ConsoleBoxRequest& box : prompt_.boxes)
        if (box.kind == BoxKind::kCritical) critical << box.text;
    ASSERT_EQ(critical.size(), 1) << critical.join('|').toStdString();
    EXPECT_TRUE(critical[0].contains("could not be saved")) << critical[0].toStdString();
    EXPECT_TRUE(QDir(blocked + "/Profiles.xml/inside").exists());
}

TEST_F(ProfilesPageTest, TheDialogFollowsModelAndBuildNumber) {
    struct Case {
        const char* name;
        std::uint32_t model;
        std::uint32_t build;
        const char* dialog;
    };
    // The dialog does not follow from the size of the build number: 10300 opens P610Settings, yet
    // the larger 20215 and the smaller 300 both open KeldInfo. A check for "at least 10300" would
    // fail the third case. The zeros leave the build number to the simulator.
    const Case cases[] = {
        {"p610-10203", kKeldModelP610, 10203, "KeldInfo"}, {"p610-10300", kKeldModelP610, 10300, "P610Settings"},
        {"p610-20215", kKeldModelP610, 20215, "KeldInfo"}, {"p610-00300", kKeldModelP610, 300, "KeldInfo"},
        {"z610", kKeldModelZ610, 0, "Z610Settings"},       {"p420", 420, 0, "KeldInfo"},
    };
    auto page = PageWith({});
    for (const Case& c : cases) {
        KeldDev* profile = Profile(c.name, c.model, c.build);
        page->AddProfile(profile);
        profile->Release();
    }
    page->Refresh();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so `opened` holds the dialogs of this double click alone.
        ModalDialogWatch dialogs;
        page->DoubleClicked(Row(*page->Tree(), c.name), 0);
        EXPECT_EQ(dialogs.opened, QStringList{c.dialog});
    }
}

TEST_F(ProfilesPageTest, EditFindsTheRecordByNameAndOnlyUnderTheClick) {
    auto page = PageWith({"alpha", "beta"});
    QTreeWidget& tree = *page->Tree();

    // "Edit Profile..." from a menu opened over empty space edits nothing,
    // although one row is selected.
    Row(tree, "alpha")->setSelected(true);
    {
        ModalDialogWatch dialogs;
        PopupMenuDriver menu("Edit Profile...");
        // Five pixels above the lower edge of the viewport, well below the two rows of a page 300
        // pixels high.
        page->OnContextMenu(QPoint(10, tree.viewport()->height() - 5));
        // The menu did open, thanks to the selected row, so the missing dialog comes from the
        // click position and not from a missing menu.
        ASSERT_TRUE(menu.entries.has_value());
        EXPECT_TRUE(dialogs.opened.isEmpty());
    }
    // Over the row it edits that row's profile.
    {
        ModalDialogWatch dialogs;
        PopupMenuDriver menu("Edit Profile...");
        page->OnContextMenu(At(tree, Row(tree, "alpha")));
        EXPECT_EQ(dialogs.opened, QStringList{"KeldInfo"});
    }
    // A row whose record was removed since the last Refresh opens nothing.
    QTreeWidgetItem* stale = Row(tree, "beta");
    // Without a Refresh the tree item stays alive and keeps its text, so EditProfile gets a real
    // row whose name no longer leads to a record.
    page->RemoveProfile("beta");
    ModalDialogWatch dialogs;
    page->EditProfile(stale);
    EXPECT_TRUE(dialogs.opened.isEmpty());
}

TEST_F(ProfilesPageTest, FindIsCaseSensitiveAndAddReplacesByName) {
    auto page = PageWith({"Office"});
    EXPECT_NE(page->FindProfile("Office"), nullptr);
    EXPECT_EQ(page->FindProfile("office"), nullptr);
    EXPECT_EQ(page->FindProfile("Office "), nullptr);

    // The test keeps its references until the comparisons are done. FindProfile must return the
    // very object that was added, hence the comparison of pointers.
    KeldDev* replacement = Profile("Office", 420, 0);
    page->AddProfile(replacement);
    KeldDev* other_case = Profile("office", 420, 0);
    page->AddProfile(other_case);
    EXPECT_EQ(page->FindProfile("Office"), replacement);
    EXPECT_EQ(page->FindProfile("office"), other_case);
    replacement->Release();
    other_case->Release();

    // The rows follow on the page-shown and refresh events only.
    EXPECT_EQ(Rows(*page->Tree()), QStringList{"Office"});
    for (ConsoleCommand command : {ConsoleCommand::kPageShown, ConsoleCommand::kRefresh}) {
        // Emptied before each event, so the rows checked below can only come from the handling of
        // that event.
        page->Tree()->clear();
        QEvent event(CommandEventType(command));
        QCoreApplication::sendEvent(page.get(), &event);
        QStringList rows = Rows(*page->Tree());
        // The order of the rows is not part of this test. The sort is case-sensitive and puts
        // "Office" before "office".
        rows.sort();
        EXPECT_EQ(rows, (QStringList{"Office", "office"}));
    }
    // The counterpart: a page-hidden event must leave the emptied tree empty.
    page->Tree()->clear();
    QEvent other(CommandEventType(ConsoleCommand::kPageHidden));
    QCoreApplication::sendEvent(page.get(), &other);
    EXPECT_EQ(page->Tree()->topLevelItemCount(), 0);
}

TEST_F(ProfilesPageTest, GrabsWithThreeProfiles) {
    auto page = PageWith({"Head office", "Warehouse", "Reception"});
    page->resize(480, 320);
    const QImage image = GrabToPng(*page, "profiles_page");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(480, 320));
    // A page on which nothing was painted would show very few colours.
    EXPECT_GT(ColourCount(image, image.rect()), 4);
    // Rows of a tree are painted and are not widgets of their own, so the callback reads them from
    // the tree and gives nothing for other widgets.
    const QStringList texts = VisibleTexts(*page, [](const QWidget& widget) {
        const auto* tree = qobject_cast<const QTreeWidget*>(&widget);
        return tree ? Rows(*tree) : QStringList();
    });
    for (const char* name : {"Head office", "Warehouse", "Reception"})
        EXPECT_TRUE(texts.contains(name)) << name << ": " << texts.join('|').toStdString();
}

}  // namespace
