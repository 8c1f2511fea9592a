/*
 * Drives the desktop resolution dialog with simulated keys and clicks and checks its entries,
 * title, Apply button and result code. A test that picks a mode first calls FillModes with the
 * current index and a station id, then shows the dialog, since key and mouse events need a visible
 * window. The result code carries the outcome: 0 after cancelling or closing, otherwise the mode's
 * index plus 9.
 */
#include "console/dialogs/resolution_dlg.h"
#include "console_test_app.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ResolutionDlgTest : public ::testing::Test {
protected:
    ResolutionDlgTest() { ConsoleTestApp(); }

    // Chooses an entry the way a user does: open the list, pick, confirm.
    static void Choose(ResolutionDlg& dialog, int index) {
        dialog.cResolution->setFocus();
        // The sign gives the direction and the size the number of key presses: from entry 2 to
        // entry 0 is -2, so two Up keys. Choosing the current entry sends no key at all.
        const int steps = index - dialog.cResolution->currentIndex();
        for (int i = 0; i < qAbs(steps); ++i)
            QTest::keyClick(dialog.cResolution, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    }
};

TEST_F(ResolutionDlgTest, FillingListsTheModesAndLeavesApplyOff) {
    struct Case {
        const char* name;
        int current;
        // In these cases the card number in the title equals the id shifted right by four bits:
        // 0x31 and 0x3F both give Card 3.
        std::uint32_t station_id;
        // The entry shown after filling. An index outside 0 to 6, such as 9 or -1, shows entry 0.
        int selected;
        QString title;
    };
    const Case cases[] = {
        {"first card", 3, 0x11, 3, "Video Mode Resolution for Card 1"},
        {"third card", 6, 0x31, 6, "Video Mode Resolution for Card 3"},
        {"third card, last station", 0, 0x3F, 0, "Video Mode Resolution for Card 3"},
        {"index past the table", 9, 0x21, 0, "Video Mode Resolution for Card 2"},
        {"negative index", -1, 0x11, 0, "Video Mode Resolution for Card 1"},
    };
    const QStringList texts = {"800 x 600 HiColor",   "1024 x 768 HiColor", "1280 x 720 HiColor", "1280 x 800 HiColor",
                               "1280 x 1024 HiColor", "1440 x 900 HiColor", "1360 x 768 HiColor"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResolutionDlg dialog;
        EXPECT_EQ(dialog.windowTitle(), "Set Desktop Resolution");
        dialog.FillModes(c.current, c.station_id);
        QStringList shown;
        for (int i = 0; i < dialog.cResolution->count(); ++i) shown << dialog.cResolution->itemText(i);
        EXPECT_EQ(shown, texts);
        EXPECT_EQ(dialog.cResolution->currentIndex(), c.selected);
        // Filling sets the current entry too, but that must not count as a choice by the user.
        EXPECT_FALSE(dialog.pbApply->isEnabled());
        EXPECT_EQ(dialog.windowTitle(), c.title);
        EXPECT_FALSE(dialog.windowIcon().isNull());
        // Until the user chooses, applying gives the reported index back.
        dialog.show();
        // Called directly because the button is still disabled and would ignore a click.
        dialog.apply();
        // Built from the reported index, not from the entry shown: 9 gives 18 and -1 gives 8,
        // although both cases show entry 0.
        EXPECT_EQ(dialog.result(), c.current + 9);
    }
}

TEST_F(ResolutionDlgTest, ResultIsNinePlusTheChosenModeOrZero) {
    struct Case {
        const char* name;
        int current;
        int choose;  // -1: no choice
        enum class End { kApply, kCancel, kClose } end;
        int result;
        // Read before the dialog ends, so a choice that is later cancelled still expects true here
        // with a result of 0.
        bool apply_enabled;
    };
    // The applied cases expect 5 + 9 = 14 and 0 + 9 = 9.
    const Case cases[] = {
        {"1440 x 900 applied", 0, 5, Case::End::kApply, 14, true},
        {"first entry applied", 2, 0, Case::End::kApply, 9, true},
        {"chosen then cancelled", 0, 5, Case::End::kCancel, 0, true},
        {"closed", 4, -1, Case::End::kClose, 0, false},
        {"cancelled at once", 4, -1, Case::End::kCancel, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResolutionDlg dialog;
        dialog.FillModes(c.current, 0x11);
        dialog.show();
        if (c.choose >= 0) Choose(dialog, c.choose);
        EXPECT_EQ(dialog.pbApply->isEnabled(), c.apply_enabled);
        switch (c.end) {
        case Case::End::kApply: QTest::mouseClick(dialog.pbApply, Qt::LeftButton); break;
        case Case::End::kCancel: QTest::mouseClick(dialog.pbCancel, Qt::LeftButton); break;
        case Case::End::kClose: dialog.close(); break;
        }
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
    }
}

TEST_F(ResolutionDlgTest, ChoosingAgainTheFirstEntryStillEnablesApply) {
    ResolutionDlg dialog;
    dialog.FillModes(1, 0x11);
    dialog.show();
    // Moves away and back, so the dialog ends on the entry it was filled with. Apply must stay
    // enabled, because having chosen matters rather than ending on a different mode.
    Choose(dialog, 2);
    Choose(dialog, 1);
    EXPECT_TRUE(dialog.pbApply->isEnabled());
    dialog.activateWindow();  // shortcuts reach the active window only
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Y, Qt::AltModifier);
    // A shortcut clicks its button after a short animation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 20000));
    // Entry 1 plus 9, which also shows that Alt+Y applied rather than cancelled.
    EXPECT_EQ(dialog.result(), 10);
}

TEST_F(ResolutionDlgTest, FormCarriesItsTexts) {
    ResolutionDlg dialog(nullptr, "Initial");
    EXPECT_EQ(dialog.windowTitle(), "Initial");
    EXPECT_EQ(dialog.pbApply->text(), "Appl&y");
    EXPECT_EQ(dialog.pbCancel->text(), "C&ancel");
    // QPushButton derives the shortcut from the letter after the ampersand in its text.
    EXPECT_EQ(dialog.pbApply->shortcut(), QKeySequence("Alt+Y"));
    EXPECT_EQ(dialog.pbCancel->shortcut(), QKeySequence("Alt+A"));
    EXPECT_EQ(dialog.gResSetting->title(), "Card Settings");
    EXPECT_TRUE(dialog.ResolutionInfo->text().startsWith("Please note, <b>all </b>Stations"));
    EXPECT_TRUE(dialog.ResolutionInfo->wordWrap());
}

}  // namespace
