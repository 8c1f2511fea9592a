// The card dialog headless against an in-process station API: the modes it
// lists, which one it selects, and that only a confirmed change is sent.
#include "console/q_series/q_series_card_settings.h"
#include "console_test_app.h"
#include "q_series_station_standin.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include <memory>

namespace {

// 0x31 is 49 in decimal, which is how the station number appears in the recorded calls.
constexpr int kStation = 0x31;

// The member order matters: members are destroyed in reverse, so the dialog goes before the prompt
// script and the station API it was given a pointer to.
class CardSettings : public testing::Test {
protected:
    void SetUp() override {
        ConsoleTestApp();
        api_.modes = {make_display_mode(800, 600, 16, 60), make_display_mode(1024, 768, 16, 60),
                      make_display_mode(1280, 1024, 16, 60)};
        api_.current = make_display_mode(1024, 768, 16, 60);
    }

    // Builds a new dialog, fills it before it is shown and hands back its combo box. The box
    // belongs to the dialog, so a pointer from an earlier call dangles once Open() runs again.
    QComboBox* Open() {
        dialog_ = std::make_unique<QSeriesCardSettings>(nullptr, &api_);
        dialog_->FillModes(kStation);
        dialog_->show();
        return dialog_->Form().comboBoxDisplayResolution;
    }
    void PressOk() { dialog_->Form().buttonBox->button(QDialogButtonBox::Ok)->click(); }
    // Being hidden is not enough, since Cancel hides the dialog too; the Accepted result is what
    // tells that Ok went through.
    bool Closed() const { return !dialog_->isVisible() && dialog_->result() == QDialog::Accepted; }

    QSeriesStationStandin api_;
    ScriptedPrompt prompt_;
    std::unique_ptr<QSeriesCardSettings> dialog_;
};

TEST_F(CardSettings, ListsTheModesAndSelectsTheCurrentOne) {
    QComboBox* combo = Open();
    EXPECT_EQ(dialog_->windowTitle(), "Terminal Settings");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "800 by 600, 16 bit, 60 Hertz");
    EXPECT_EQ(combo->itemText(2), "1280 by 1024, 16 bit, 60 Hertz");
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_TRUE(combo->isEnabled());
    // One read of the list and one of the current mode, in this order, are all that filling costs;
    // 49 is kStation in decimal.
    EXPECT_EQ(api_.calls, (QStringList{"GetDisplayModes 49", "GetCurrentDisplayMode 49"}));
}

// Ok without a change of selection sends nothing and asks nothing, also
// when no listed mode matched the card's (the refresh rate counts).
TEST_F(CardSettings, OkWithoutAChangeSendsNothing) {
    // The second case differs from a listed mode only in its rate, 75 against 60, and that alone
    // leaves the combo box at -1, Qt's index for no selection.
    const struct {
        const char* what;
        DisplayMode current;
        int selected;
    } cases[] = {
        {"current mode listed", make_display_mode(1024, 768, 16, 60), 1},
        {"other rate", make_display_mode(1024, 768, 16, 75), -1},
        {"no current mode", DisplayMode{}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        api_.current = c.current;
        // The cases share one station API, so its call record is emptied before each dialog is
        // opened.
        api_.calls.clear();
        EXPECT_EQ(Open()->currentIndex(), c.selected);
        PressOk();
        EXPECT_TRUE(Closed());
        EXPECT_TRUE(prompt_.boxes.empty());
        EXPECT_TRUE(api_.Changes().isEmpty());
    }
}

TEST_F(CardSettings, AChangedModeIsSentOnlyAfterYes) {
    QComboBox* combo = Open();
    combo->setCurrentIndex(2);
    // The answers are used up in order: the first Ok meets No, which sends nothing and keeps the
    // dialog open with the choice in place, and the second Ok meets Yes.
    prompt_.answers = {QMessageBox::No, QMessageBox::Yes};
    PressOk();
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(api_.Changes().isEmpty());

    PressOk();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(api_.Changes(), QStringList{"SetDisplayMode 49 1280x1024x16@60"});
    ASSERT_EQ(prompt_.boxes.size(), 2u);
    // Index 1 is the question from the second Ok, the one answered with Yes. Both presses asked,
    // so a refusal is not remembered.
    const ConsoleBoxRequest& question = prompt_.boxes[1];
    EXPECT_EQ(question.kind, BoxKind::kQuestion);
    EXPECT_EQ(question.parent, dialog_.get());
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.default_button, QMessageBox::Yes);
    // The change restarts the card's sessions at once, and says so.
    EXPECT_TRUE(question.text.contains("restarted now")) << question.text.toStdString();
    EXPECT_TRUE(question.text.contains("unsaved user data will be lost")) << question.text.toStdString();
    EXPECT_FALSE(question.text.contains("after system restart")) << question.text.toStdString();
}

TEST_F(CardSettings, NoCurrentModeThenAChoiceStillAsks) {
    // 640 by 480 at 8 bit is not among the three listed modes, so nothing is selected at first.
    // Going from -1 to index 0 then counts as a change and needs a Yes like any other.
    api_.current = make_display_mode(640, 480, 8, 60);
    QComboBox* combo = Open();
    ASSERT_EQ(combo->currentIndex(), -1);
    combo->setCurrentIndex(0);
    prompt_.answers = {QMessageBox::Yes};
    PressOk();
    EXPECT_EQ(api_.Changes(), QStringList{"SetDisplayMode 49 800x600x16@60"});
}

TEST_F(CardSettings, FailedListOrCurrentModeLeavesTheChoiceOff) {
    // Either failure alone gives the same result: even when the list itself can be read, a failed
    // read of the current mode leaves the combo box empty and disabled. Ok still closes the
    // dialog.
    for (const char* failing : {"GetDisplayModes", "GetCurrentDisplayMode"}) {
        SCOPED_TRACE(failing);
        api_.failing = QStringList{failing};
        QComboBox* combo = Open();
        EXPECT_EQ(combo->count(), 0);
        EXPECT_FALSE(combo->isEnabled());
        PressOk();
        EXPECT_TRUE(Closed());
        EXPECT_TRUE(api_.Changes().isEmpty());
    }
}

TEST_F(CardSettings, FailedChangeIsReportedAndTheDialogCloses) {
    api_.failing = QStringList{"SetDisplayMode"};
    // Index 0 differs from the current mode at index 1, so Ok asks first. That makes the question
    // box 0 and the warning about the failed call box 1.
    Open()->setCurrentIndex(0);
    prompt_.answers = {QMessageBox::Yes};
    PressOk();
    EXPECT_TRUE(Closed());
    ASSERT_EQ(prompt_.boxes.size(), 2u);
    EXPECT_EQ(prompt_.boxes[1].kind, BoxKind::kWarning);
    EXPECT_EQ(prompt_.boxes[1].text, "The display resolution of the card could not be changed.");
}

// Filled again, the dialog shows only the new list.
TEST_F(CardSettings, RefillReplacesTheModes) {
    QComboBox* combo = Open();
    // The list shrinks from three modes to one while the dialog stays open. Had the second fill
    // appended, the count would be 4, and a kept selection would still be 1 instead of 0.
    api_.modes.resize(1);
    api_.current = api_.modes[0];
    dialog_->FillModes(kStation);
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentIndex(), 0);
}

}  // namespace
