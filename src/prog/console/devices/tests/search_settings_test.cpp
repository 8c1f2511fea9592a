// The search settings dialog on the offscreen platform, answered by a
// scripted prompt, and the countdown of a device list page's range scan.
#include "console/devices/search_settings.h"
#include "clientlib/qt/locator.h"
#include "console/core/console_settings.h"
#include "console/devices/p_series_device_list_view.h"
#include "console_test_app.h"
#include "window_texts.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>

#include <thread>
#include <vector>

namespace {

// What the dialog told the discovery, in order.
class RecordingLocator final : public ISearchLocator {
public:
    // Each call is noted by name, so a test can check the order of the three and also that none
    // was made.
    void StopThreads() override { calls.push_back("StopThreads"); }
    // Row i of the dialog has its first address at index 2 * i and its last at 2 * i + 1.
    void SetSearchSettings(int m, const std::array<std::uint32_t, 2 * kSearchRangeRows>& b) override {
        calls.push_back("SetSearchSettings");
        method = m;
        bounds = b;
    }
    void StartThreads() override { calls.push_back("StartThreads"); }

    std::vector<std::string> calls;
    int method = 0;
    std::array<std::uint32_t, 2 * kSearchRangeRows> bounds{};
};

// The discovery takes its bounds in network byte order, while ParseSearchAddress gives host order.
std::uint32_t Net(const char* text) { return htonl(ParseSearchAddress(text).value()); }

class SearchSettingsDialog : public testing::Test {
protected:
    void SetUp() override { ConsoleTestApp(); }

    // Opens the dialog on the stored settings.
    std::unique_ptr<SearchSettings> Open() { return std::make_unique<SearchSettings>(settings_, &locator_, nullptr); }

    // Types `text` into row `row` (0-based) and leaves the edit.
    static void Type(SearchSettings& dialog, int row, const QString& text, int prefix) {
        QLineEdit* edit = dialog.lineEditFirstIpAddress[row];
        // keyClicks adds to the text already there, so a stored or earlier address has to go
        // first.
        edit->clear();
        QTest::keyClicks(edit, text);
        // Typing alone neither presses Return nor moves the focus, so the signal that makes the
        // dialog compute the last address is sent by hand.
        emit edit->editingFinished();
        // Entry 0 of the combo box is the smallest prefix, /4, so /24 is entry 20.
        dialog.comboBoxRanges[row]->setCurrentIndex(prefix - kSmallestSearchPrefix);
    }

    static QPushButton* Ok(SearchSettings& dialog) { return dialog.buttonBox->button(QDialogButtonBox::Ok); }

    // The dialog works on this object itself, so the tests read from it what was stored.
    HvConsoleSettings settings_;
    RecordingLocator locator_;
    // Stands in for the message boxes: it notes what was shown and gives the scripted answers, so
    // no test waits for a user.
    ScriptedPrompt prompt_;
};

TEST_F(SearchSettingsDialog, OpensOnTheStoredChoice) {
    settings_.SearchMethod = kSearchRanges;
    settings_.FirstIpAddress1 = "10.0.0.0";
    settings_.Netmask1 = 25;
    // Row 2 is left empty between two filled rows, to show that each row is loaded by itself and
    // an empty one gets no last address.
    settings_.FirstIpAddress3 = "192.168.1.77";
    settings_.Netmask3 = 30;
    auto dialog = Open();
    EXPECT_EQ(dialog->objectName(), "SearchSettingsDialog");
    EXPECT_EQ(dialog->minimumSize(), QSize(400, 380));
    EXPECT_EQ(dialog->maximumSize(), QSize(400, 380));
    EXPECT_TRUE(dialog->radioButtonRanges->isChecked());
    EXPECT_TRUE(dialog->groupBoxRanges->isEnabled());
    // OK is off until something in the dialog has been changed.
    EXPECT_FALSE(Ok(*dialog)->isEnabled());
    EXPECT_EQ(dialog->lineEditLastIpAddress[0]->text(), "10.0.0.127");
    EXPECT_EQ(dialog->lineEditLastIpAddress[1]->text(), "");
    EXPECT_EQ(dialog->lineEditLastIpAddress[2]->text(), "192.168.1.79");
    // The last address is computed from the other two inputs and cannot be edited.
    EXPECT_FALSE(dialog->lineEditLastIpAddress[0]->isEnabled());
    // Object names count from 1 and the arrays from 0: comboBoxRanges_5 belongs to index 4. This
    // row has nothing stored.
    QComboBox* combo = dialog->findChild<QComboBox*>("comboBoxRanges_5");
    ASSERT_NE(combo, nullptr);
    // One entry for each prefix from /4 to /30.
    EXPECT_EQ(combo->count(), 27);
    EXPECT_EQ(combo->itemText(0), "/4  (240.0.0.0)");
    EXPECT_EQ(combo->itemText(26), "/30 (255.255.255.252)");
    // Entry 20 is /24, the choice for a row without a stored mask.
    EXPECT_EQ(combo->currentIndex(), 20);
    EXPECT_NE(dialog->findChild<QLineEdit*>("lineEditFirstIpAddress_4"), nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>("lineEditLastIpAddress_2"), dialog->lineEditLastIpAddress[1]);

    for (int method : {kSearchBroadcast, kSearchMulticast}) {
        settings_.SearchMethod = method;
        auto cast = Open();
        EXPECT_FALSE(cast->groupBoxRanges->isEnabled()) << method;
        EXPECT_EQ(cast->radioButtonBroadcast->isChecked(), method == kSearchBroadcast);
        EXPECT_EQ(cast->radioButtonMulticast->isChecked(), method == kSearchMulticast);
    }
}

TEST_F(SearchSettingsDialog, LastAddressFollowsTheFirstAddressAndPrefix) {
    settings_.SearchMethod = kSearchRanges;
    auto dialog = Open();
    Type(*dialog, 1, "192.168.1.77", 24);
    EXPECT_EQ(dialog->lineEditLastIpAddress[1]->text(), "192.168.1.255");
    // The typed address is a change, so OK has come on.
    EXPECT_TRUE(Ok(*dialog)->isEnabled());
    // Changing the prefix alone computes the end again: 77 | 3 = 79.
    dialog->comboBoxRanges[1]->setCurrentIndex(30 - kSmallestSearchPrefix);
    EXPECT_EQ(dialog->lineEditLastIpAddress[1]->text(), "192.168.1.79");
    // A zero-padded octet is decimal, never octal.
    Type(*dialog, 0, "10.0.0.010", 30);
    EXPECT_EQ(dialog->lineEditLastIpAddress[0]->text(), "10.0.0.11");
    // An emptied first address leaves the shown end as it was.
    dialog->lineEditFirstIpAddress[1]->clear();
    emit dialog->lineEditFirstIpAddress[1]->editingFinished();
    EXPECT_EQ(dialog->lineEditLastIpAddress[1]->text(), "192.168.1.79");
}

// Each refusal keeps the dialog open, asks nothing, stores nothing and
// leaves the discovery alone.
TEST_F(SearchSettingsDialog, BadRangesAreRefusedWithAWarning) {
    struct Row {
        const char* first;
        int prefix;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        QString warning;
        int focus_row;                  // -1: none asked for
        // Some bad values are put in through the settings instead of the keyboard, and the dialog
        // has to check those as well when it is accepted.
        const char* stored_first = "";  // row 1 as a hand-edited settings file has it
    };
    const std::vector<Case> cases = {
        {"incomplete address", {{"10.0.0.1", 24}, {"10.0.0", 24}}, "Invalid IP address.", 1},
        {"stored last octet 255", {}, "Invalid IP address.", 0, "10.0.0.255"},
        {"stored short form", {}, "Invalid IP address.", 0, "10.1"},
        {"five empty rows", {}, "Please, enter range of IP addresses.", -1},
        {"nested ranges", {{"10.0.0.0", 24}, {"10.0.0.128", 25}}, "Please, do not overlap ranges.", -1},
        {"ends at an earlier start", {{"10.0.0.3", 30}, {"10.0.0.0", 30}}, "Please, do not overlap ranges.", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings_.SearchMethod = kSearchRanges;
        // The prompt and the settings outlive a single case, so what the last case left in them is
        // reset; the dialog is opened anew each time.
        prompt_.boxes.clear();
        settings_.FirstIpAddress1 = c.stored_first;
        auto dialog = Open();
        for (std::size_t row = 0; row < c.rows.size(); ++row)
            Type(*dialog, int(row), c.rows[row].first, c.rows[row].prefix);
        // Called directly because OK is disabled while nothing has been changed, as in the cases
        // that type no rows.
        dialog->OnAccept();
        // Exactly one box: after the warning the question about applying the changes must not
        // follow.
        ASSERT_EQ(prompt_.boxes.size(), 1u);
        EXPECT_EQ(prompt_.boxes[0].kind, BoxKind::kWarning);
        EXPECT_EQ(prompt_.boxes[0].text, c.warning);
        // Rejected is also the result of a dialog that has not finished, so this shows that it was
        // not accepted.
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        if (c.focus_row >= 0) {
            // The row at fault gets the focus, so the user can correct it straight away.
            EXPECT_EQ(dialog->focusWidget(), dialog->lineEditFirstIpAddress[c.focus_row]);
        }
        EXPECT_EQ(settings_.FirstIpAddress1, c.stored_first);
        EXPECT_TRUE(locator_.calls.empty());
    }
}

TEST_F(SearchSettingsDialog, RangesAreStoredAndHandedToTheDiscoveryAfterYes) {
    settings_.SearchMethod = kSearchBroadcast;
    auto dialog = Open();
    // A real click, so that the switch of method enables the range group the way it does for a
    // user.
    QTest::mouseClick(dialog->radioButtonRanges, Qt::LeftButton);
    EXPECT_TRUE(dialog->groupBoxRanges->isEnabled());
    Type(*dialog, 0, "10.0.0.0", 30);
    Type(*dialog, 1, "10.0.0.3", 30);  // begins at row 1's end: accepted
    Type(*dialog, 3, "10.0.0.010", 30);

    // No: nothing changes and the dialog stays open.
    prompt_.answers = {QMessageBox::No};
    // The ranges are valid, so this click gets as far as the question.
    QTest::mouseClick(Ok(*dialog), Qt::LeftButton);
    ASSERT_EQ(prompt_.boxes.size(), 1u);
    EXPECT_EQ(prompt_.boxes[0].kind, BoxKind::kQuestion);
    EXPECT_EQ(prompt_.boxes[0].text, "Do you want to apply changes?");
    EXPECT_EQ(prompt_.boxes[0].default_button, QMessageBox::Yes);
    EXPECT_EQ(settings_.SearchMethod, kSearchBroadcast);
    EXPECT_TRUE(locator_.calls.empty());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);

    prompt_.answers = {QMessageBox::Yes};
    // The same dialog is used again, so the rows typed before the No have to be still there.
    QTest::mouseClick(Ok(*dialog), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(settings_.SearchMethod, kSearchRanges);
    EXPECT_EQ(settings_.FirstIpAddress2, "10.0.0.3");
    EXPECT_EQ(settings_.FirstIpAddress4, "10.0.0.010");
    EXPECT_EQ(settings_.Netmask4, 30);
    // The row that was skipped is stored as empty and is not closed up by the rows after it.
    EXPECT_EQ(settings_.FirstIpAddress3, "");
    // The threads are stopped before the settings change and started again afterwards, so that
    // none of them runs on half-changed ranges.
    EXPECT_EQ(locator_.calls, (std::vector<std::string>{"StopThreads", "SetSearchSettings", "StartThreads"}));
    EXPECT_EQ(locator_.method, kSearchRanges);
    const std::array<std::uint32_t, 10> expected = {Net("10.0.0.0"),
                                                    Net("10.0.0.3"),
                                                    Net("10.0.0.3"),
                                                    Net("10.0.0.3"),
                                                    0,
                                                    0,
                                                    Net("10.0.0.10"),
                                                    Net("10.0.0.11"),
                                                    0,
                                                    0};
    EXPECT_EQ(locator_.bounds, expected);
}

TEST_F(SearchSettingsDialog, MulticastKeepsTheStoredRanges) {
    settings_.SearchMethod = kSearchRanges;
    settings_.FirstIpAddress2 = "172.16.0.0";
    settings_.Netmask2 = 16;
    auto dialog = Open();
    Type(*dialog, 1, "172.17.0.0", 24);  // typed, then abandoned for multicast
    QTest::mouseClick(dialog->radioButtonMulticast, Qt::LeftButton);
    EXPECT_FALSE(dialog->groupBoxRanges->isEnabled());
    prompt_.answers = {QMessageBox::Yes};
    QTest::mouseClick(Ok(*dialog), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(settings_.SearchMethod, kSearchMulticast);
    // The stored range stays as it was, since ranges are taken from the dialog only when that
    // method is chosen.
    EXPECT_EQ(settings_.FirstIpAddress2, "172.16.0.0");
    EXPECT_EQ(settings_.Netmask2, 16);
    EXPECT_EQ(locator_.method, kSearchMulticast);
    // With multicast the discovery gets zeros for the bounds, even though the settings still hold
    // a range.
    EXPECT_EQ(locator_.bounds, (std::array<std::uint32_t, 10>{}));
}

TEST_F(SearchSettingsDialog, WithoutADiscoveryOnlyTheSettingsChange) {
    settings_.SearchMethod = kSearchBroadcast;
    // The second argument is the discovery. With null there the dialog still asks and stores, and
    // skips the restart of the threads.
    SearchSettings dialog(settings_, nullptr, nullptr);
    QTest::mouseClick(dialog.radioButtonMulticast, Qt::LeftButton);
    prompt_.answers = {QMessageBox::Yes};
    QTest::mouseClick(Ok(dialog), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(settings_.SearchMethod, kSearchMulticast);
}

TEST_F(SearchSettingsDialog, GrabsAtItsFixedSizeWithItsTexts) {
    settings_.SearchMethod = kSearchRanges;
    settings_.FirstIpAddress1 = "192.168.1.0";
    auto dialog = Open();
    dialog->show();
    const QImage image = GrabToPng(*dialog, "search_settings");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(400, 380));
    // An unpainted dialog would be one flat colour; more than four means that its contents were
    // drawn.
    EXPECT_GT(ColourCount(image, image.rect()), 4);
    QStringList texts;
    for (const auto* group : dialog->findChildren<QGroupBox*>()) texts << group->title();
    for (const auto* label : dialog->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Search Method")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("First IP address"));
}

// The sender thread only counts; the page turns the count into the
// countdown on its own thread.
TEST(SearchProgress, CountdownIsComputedOnThePageThread) {
    ConsoleTestApp();
    auto* locator = new Locator;
    // One range with a span of 255. At 20 ms an address the countdown starts from 5.1 seconds.
    locator->SetSearchSettings(kSearchRanges, Net("10.0.0.0"), Net("10.0.0.255"), 0, 0, 0, 0, 0, 0, 0, 0);
    {
        // The page lives in an inner scope so that it is gone before the Locator is released.
        PSeriesDeviceListView page(locator);
        QSignalSpy spy(&page, &DeviceListView::UpdateSearchProgressBar);
        // Has to come before the first progress call, because the counted addresses are taken off
        // the estimate for this search.
        page.StartSearch();
        std::thread sender([&] {
            for (int i = 1; i <= 3; ++i) page.OnSearchProgress(QString("10.0.0.%1").arg(i));
        });
        sender.join();
        // The page's thread has only waited in join() and sent no events, so a signal counted by
        // now would have come from the sender's thread.
        EXPECT_EQ(spy.count(), 0) << "emitted on the sender thread";
        ASSERT_TRUE(ProcessEventsUntil([&] { return spy.count() == 3; }));
        // One address takes 20 ms off: 5.1 - 0.02 = 5.08, shown as five whole seconds.
        EXPECT_EQ(spy[0][0].toString(), "[00:00:05]");
        EXPECT_EQ(spy[0][1].toString(), "10.0.0.1");
        EXPECT_EQ(spy[2][1].toString(), "10.0.0.3");
        // Far more addresses than estimated: the countdown stays at zero.
        for (int i = 0; i < 300; ++i) page.OnSearchProgress("10.0.0.4");
        // 303 addresses at 20 ms come to 6.06 seconds, more than the 5.1 estimated, so the
        // remaining time is below zero by now.
        ASSERT_TRUE(ProcessEventsUntil([&] { return spy.count() == 303; }));
        EXPECT_EQ(spy.last()[0].toString(), "[00:00:00]");
    }
    locator->Release();
}

}  // namespace
