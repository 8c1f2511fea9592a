// The sessions page against a scripted station client: rows, nodes and
// pages across refreshes, the texts of the kinds and states, order, the
// CPU column, and the commands with their boxes.
#include <QApplication>
#include <QHeaderView>
#include <QTimer>

#include <arpa/inet.h>

#include "console/core/console_routines.h"
#include "console/core/hv_custom_event.h"
#include "console/dialogs/resolution_dlg.h"
#include "console/sessions/info_view_session.h"
#include "sessions_fixture.h"

namespace hvtest {
namespace {

constexpr std::uint32_t kNetwork = TERMINAL_KIND_NETWORK;
constexpr std::uint32_t kPci = TERMINAL_KIND_PCI_CARD;
constexpr std::uint32_t kUsb = TERMINAL_KIND_USB_BOX;

using Sessions = SessionsFixture;

// Node types saved in the first pass are the yardstick for the later ones: a surviving session
// keeps its type, an ended one loses its page, and a newcomer must not take over the freed number.
TEST_F(Sessions, RowsNodesAndPagesFollowTheListWithNodeTypesThatNeverRepeat) {
    client.sessions = {MakeSession(1, 0x21, kPci, 200), MakeSession(2, 0x22, kPci, 200),
                       MakeSession(3, 0x23, kPci, 200)};
    page->RefreshSessions();
    ASSERT_EQ(RowTexts(0), (QStringList{"Session 1", "Session 2", "Session 3"}));
    ASSERT_EQ(NodeTexts(), (QStringList{"Session 1", "Session 2", "Session 3"}));
    std::vector<std::uint32_t> types;
    for (int index = 0; index < sessions_node->childCount(); ++index) {
        QTreeWidgetItem* node = sessions_node->child(index);
        types.push_back(static_cast<std::uint32_t>(node->type()));
        // The record's tag repeats the node type, the same number that FindPage is asked with
        // further down.
        ResultWidget* record = ResultView::RecordOf(node);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->tag, node->type());
        auto* info = dynamic_cast<InfoViewSession*>(record->page);
        ASSERT_NE(info, nullptr);
        // The nodes stand in list order here, so index 0 to 2 pairs with stations 0x21 to 0x23,
        // and each page must hold the details of its own node's session.
        EXPECT_EQ(info->Details()->station_id, 0x21u + index);
    }
    EXPECT_GE(types[0], kFirstSessionNodeType);
    EXPECT_LT(types[0], types[1]);
    EXPECT_LT(types[1], types[2]);

    // Session 2 ends; a new one gets a type beyond every earlier one.
    client.sessions.erase(client.sessions.begin() + 1);
    client.sessions.push_back(MakeSession(4, 0x31, kPci, 200));
    // With no box open, the refresh has finished by the time this call returns, so the rows can be
    // checked at once.
    page->NotifySlot();
    EXPECT_EQ(RowTexts(0), (QStringList{"Session 1", "Session 3", "Session 4"}));
    EXPECT_EQ(NodeTexts(), (QStringList{"Session 1", "Session 3", "Session 4"}));
    EXPECT_EQ(pane.FindPage(static_cast<int>(types[1])), nullptr);
    // Index 2 is the new Session 4. Its type is held against types[2], the highest so far, and not
    // just against the freed types[1].
    EXPECT_GT(static_cast<std::uint32_t>(sessions_node->child(2)->type()), types[2]);
    // The old type still leads to station 0x21, so the refresh kept the entry's type instead of
    // numbering it anew.
    EXPECT_EQ(page->FindEntryByNodeType(types[0])->station_id, 0x21u);
    EXPECT_TRUE(page->IsSessionRunning(sessions_node->child(0)));

    // An empty list removes every row, node and page.
    client.sessions.clear();
    page->RefreshSessions();
    EXPECT_EQ(page->Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(sessions_node->childCount(), 0);
    EXPECT_EQ(pane.FindPage(static_cast<int>(types[0])), nullptr);
    // The entries are kept in a linked list beside the tree, and that list has to be empty as
    // well.
    EXPECT_EQ(page->Table()->head, nullptr);
}

// A failed list call keeps the old rows, while a failed query for one listed session drops just
// that session.
TEST_F(Sessions, FailuresLeaveThePageOrDropOnlyTheSession) {
    client.sessions = {MakeSession(1, 0x21, kPci, 200), MakeSession(2, 0x22, kPci, 200)};
    page->RefreshSessions();
    client.list_fails = true;
    // The scripted list is emptied too: a page that took the failed call for an empty list would
    // lose its two rows here.
    client.sessions.clear();
    page->RefreshSessions();
    EXPECT_EQ(RowTexts(0), (QStringList{"Session 1", "Session 2"}));

    client.list_fails = false;
    client.sessions = {MakeSession(1, 0x21, kPci, 200), MakeSession(2, 0x22, kPci, 200)};
    // Station 0x22 is still in the list, but its own terminal query fails, so its row goes while
    // Session 1 stays.
    client.terminal_fails[0x22] = true;
    page->RefreshSessions();
    EXPECT_EQ(RowTexts(0), (QStringList{"Session 1"}));

    // Not connected: nothing is asked of the daemon.
    status = kApiFailed;
    const int calls = client.list_calls;
    page->RefreshSessions();
    EXPECT_EQ(client.list_calls, calls);
    // The entry is left from the last good refresh, so the commands get valid details and the
    // failure comes from the connection status alone.
    SessionDetails* details = DetailsOf(0x21);
    EXPECT_EQ(page->StartSession(details), kApiFailed);
    EXPECT_EQ(page->StopSession(details, false), kApiFailed);
    EXPECT_TRUE(client.started.empty() && client.closed.empty());
}

struct StatusCase {
    const char* what;
    std::uint32_t terminal_kind;
    std::uint32_t state;
    QString status;
};

// State 300 appears for both kinds on purpose: it reads "Connecting" on a PCI card and must stay
// blank on a USB box.
TEST_F(Sessions, StatusTextOfEachKindAndState) {
    const StatusCase cases[] = {
        {"PCI starting", kPci, 100, "Starting"}, {"PCI connecting", kPci, 300, "Connecting"},
        {"PCI closed", kPci, 800, "Closed"},     {"PCI unknown state", kPci, 900, "Undefined"},
        {"USB box has none", kUsb, 300, ""},
    };
    for (const StatusCase& c : cases) {
        client.sessions = {MakeSession(1, 0x21, c.terminal_kind, c.state)};
        page->RefreshSessions();
        EXPECT_EQ(RowTexts(kSessionColumnStatus), QStringList{c.status}) << c.what;
        // Emptying the list between cases makes the next case build a fresh row instead of
        // updating the one for the same station 0x21.
        client.sessions.clear();
        page->RefreshSessions();
    }
}

TEST_F(Sessions, NetworkSessionShowsAddressAndStartTimeAndUserAsPlainText) {
    // The seconds are scaled to FileTime units and then moved by the epoch offset. The ULL keeps
    // the product in 64 bits, since it does not fit in 32.
    const FileTime start = filetime_from_value(kFileTimeEpochOffset + 1700000000ULL * kFileTimeUnitsPerSecond);
    client.sessions = {MakeSession(7, 0x1, kNetwork, 400, "<b>ann</b>", inet_addr("10.1.2.3"), start)};
    page->RefreshSessions();
    // The expected text comes from FormatDateTime and not from a literal, so the test pins neither
    // a time zone nor a date format.
    const QString expected = "10.1.2.3 " + FormatDateTime(&start);
    EXPECT_EQ(RowTexts(kSessionColumnStatus), QStringList{expected});
    // The tags must come through as ordinary characters, neither stripped nor escaped.
    EXPECT_EQ(RowTexts(kSessionColumnUser), QStringList{"<b>ann</b>"});
    EXPECT_EQ(DetailsOf(0x1)->client_address, "10.1.2.3");
    EXPECT_EQ(DetailsOf(0x1)->serial_number_text, "1007");
    EXPECT_EQ(DetailsOf(0x1)->firmware_version, "1.2");
}

TEST_F(Sessions, RowsInNaturalOrderAndNodesInPlainOrder) {
    client.sessions = {MakeSession(10, 0x2A, kPci, 200), MakeSession(2, 0x22, kPci, 200)};
    page->RefreshSessions();
    // Rows compare the numbers, so 2 comes before 10. Nodes compare character by character, so
    // "Session 10" comes before "Session 2" because '1' sorts before '2'.
    EXPECT_EQ(RowTexts(0), (QStringList{"Session 2", "Session 10"}));
    EXPECT_EQ(NodeTexts(), (QStringList{"Session 10", "Session 2"}));
    // Page shown: sorted again in the header's order.
    page->Tree()->header()->setSortIndicator(0, Qt::DescendingOrder);
    // Tag 4 is the Sessions page's own record, the one that is current while the tree stands on
    // the Sessions node.
    pane.FindPage(4)->Show();
    EXPECT_EQ(RowTexts(0), (QStringList{"Session 10", "Session 2"}));
}

TEST_F(Sessions, VanishedSessionsShownPageMovesTheTreeToSessions) {
    client.sessions = {MakeSession(1, 0x21, kPci, 200), MakeSession(2, 0x22, kPci, 200)};
    page->RefreshSessions();
    // Selecting the node brings its page to the front, so the session removed next is the one on
    // show.
    nav.setCurrentItem(sessions_node->child(1));
    ASSERT_EQ(pane.Current(), ResultView::RecordOf(sessions_node->child(1)));
    client.sessions.pop_back();
    page->RefreshSessions();
    // The selection has to land on the parent node, not on the remaining sibling, Session 1.
    EXPECT_EQ(nav.currentItem(), sessions_node);
    EXPECT_EQ(pane.Current(), pane.FindPage(4));
    EXPECT_EQ(NodeTexts(), QStringList{"Session 1"});
}

TEST_F(Sessions, DisplayNumberIsTheDaemonsAndUnknownStartsNoView) {
    ScriptedSession known = MakeSession(1, 0x21, kPci, 200, "ann");
    // Just the first session gets a display. The second keeps the fixture's default, which the
    // page has to report as kNoDisplay.
    known.display = 104;
    client.sessions = {known, MakeSession(2, 0x22, kPci, 200, "bob")};
    page->RefreshSessions();
    EXPECT_EQ(DetailsOf(0x21)->display_number, 104);
    EXPECT_EQ(DetailsOf(0x22)->display_number, kNoDisplay);
    page->StartScreenView(DetailsOf(0x22));
    EXPECT_FALSE(page->ScreenViews().IsWatching(0x22));
    // A null entry is accepted; the call merely has to return.
    page->StartScreenView(nullptr);
}

TEST_F(Sessions, CpuLoadNeedsAllBytesAndShowsTwoDigits) {
    client.sessions = {MakeSession(3, 0x23, kPci, 200), MakeSession(4, 0x24, kPci, 200)};
    page->RefreshSessions();
    // The page needs 256 bytes. This block is one short and is dropped whole, although it does
    // hold values for sessions 3 and 4.
    QByteArray load(255, char(7));
    page->DisplayCpuLoad(load);
    EXPECT_EQ(RowTexts(kSessionColumnCpu), (QStringList{"", ""}));
    load = QByteArray(256, char(kNoCpuLoad));
    // The block is indexed by session number, not by station: byte 3 fills the row of Session 3
    // with "07", padded to two digits. Byte 4 still says kNoCpuLoad, so Session 4 stays blank.
    load[3] = 7;
    page->DisplayCpuLoad(load);
    EXPECT_EQ(RowTexts(kSessionColumnCpu), (QStringList{"07", ""}));
    // The texts are set even while the column is hidden.
    EXPECT_TRUE(page->Tree()->isColumnHidden(kSessionColumnCpu));
}

TEST_F(Sessions, HeaderMenuWithoutSamplingWarnsOnly) {
    ScriptedPrompt prompt;
    // Waiting for the worker to end gives the menu the same outcome on each run, instead of one
    // that depends on how far the worker has come.
    ASSERT_TRUE(page->CpuLoadWorker().wait(10000));
    page->OnHeaderContextMenu({1, 1});
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].kind, BoxKind::kWarning);
    EXPECT_EQ(prompt.boxes[0].text, "Failed to get CPU load counters.");
}

// Session 1 is in state 800, which does not count as active. Session 2 is in state 200 but on
// 0x31, which is not part of station 1, so there is nothing to ask about.
TEST_F(Sessions, StopStationWithoutActiveSessionsAsksNothing) {
    ScriptedPrompt prompt;
    client.sessions = {MakeSession(1, 0x21, kPci, 800), MakeSession(2, 0x31, kPci, 200)};
    page->RefreshSessions();
    EXPECT_EQ(page->StopStation(1), 0);
    EXPECT_TRUE(prompt.boxes.empty());
    // Every walked entry carries the restart mark.
    EXPECT_EQ(DetailsOf(0x21)->state, kSessionRestartMark);
    EXPECT_EQ(DetailsOf(0x31)->state, kSessionRestartMark);
    // Although 0x31 carries the mark as well, starting station 1 must start 0x21 and leave the
    // other station alone.
    EXPECT_EQ(page->StartStation(1, true), 1);
    EXPECT_EQ(client.started, std::vector<std::uint32_t>{0x21});
}

// A prompt that, while its box is "open", lets the daemon's notice arrive.
class NotifyingPrompt final : public IUserPrompt {
public:
    // The member `scripted` is constructed before this body runs, so this registration comes last
    // and the console asks this object, not the inner one.
    NotifyingPrompt() { SetUserPrompt(this); }
    ~NotifyingPrompt() override { SetUserPrompt(nullptr); }
    QMessageBox::StandardButton Ask(const ConsoleBoxRequest& request) override {
        // The hook runs before the scripted answer is fetched, which puts it at the moment when
        // the user still has the box in front of them.
        if (while_open) while_open();
        return scripted.Ask(request);
    }
    std::optional<QString> GetText(const TextInputRequest& request) override { return scripted.GetText(request); }
    QString GetFileName(const FileDialogRequest& request) override { return scripted.GetFileName(request); }

    ScriptedPrompt scripted;
    // May be left empty; Ask then just passes the request on.
    std::function<void()> while_open;
};

TEST_F(Sessions, NotifyWhileStopStationAsksRunsAfterTheBox) {
    client.sessions = {MakeSession(1, 0x21, kPci, 200), MakeSession(2, 0x22, kPci, 400)};
    page->RefreshSessions();
    NotifyingPrompt prompt;
    prompt.scripted.answers = {QMessageBox::Yes};
    prompt.while_open = [&] {
        // The sessions end while the question is open.
        client.sessions.clear();
        // This call comes from inside Ask, with StopStation still on the stack and holding details
        // of both sessions. A refresh run right now would remove the entries it is about to use,
        // so both rows must still be there.
        page->NotifySlot();
        EXPECT_EQ(page->Tree()->topLevelItemCount(), 2);
    };
    EXPECT_EQ(page->StopStation(1), kApiOk);
    ASSERT_EQ(prompt.scripted.boxes.size(), 1u);
    // The default is No, so a stray Enter key does not stop a station.
    EXPECT_EQ(prompt.scripted.boxes[0].default_button, QMessageBox::No);
    EXPECT_TRUE(prompt.scripted.boxes[0].text.contains("stop \nSession 1\nSession 2\n?"));
    // Both sessions are closed although the daemon's list is already empty: the stop works on what
    // it collected before asking.
    EXPECT_EQ(client.closed, (std::vector<std::uint32_t>{0x21, 0x22}));
    // The refresh that came meanwhile ran once the box had closed.
    EXPECT_EQ(page->Tree()->topLevelItemCount(), 0);
}

TEST_F(Sessions, StopSessionAsksAndAnswersNo) {
    client.sessions = {MakeSession(5, 0x21, kPci, 200)};
    page->RefreshSessions();
    ScriptedPrompt prompt;
    // Answers are used up in order, one for each box: the first stop is declined, the second
    // confirmed.
    prompt.answers = {QMessageBox::No, QMessageBox::Yes};
    // A declined question is reported with the same code as a missing entry, kApiFailed.
    EXPECT_EQ(page->StopSession(DetailsOf(0x21), true), kApiFailed);
    EXPECT_TRUE(prompt.boxes[0].text.endsWith("Do you want to stop Session 5?"));
    EXPECT_EQ(page->StopSession(DetailsOf(0x21), true), kApiOk);
    // A single id after two commands shows that the declined one sent nothing.
    EXPECT_EQ(client.closed, std::vector<std::uint32_t>{0x21});
    EXPECT_EQ(page->StopSession(nullptr, false), kApiFailed);
}

struct DisconnectCase {
    const char* what;
    std::uint32_t terminal_kind;
    QMessageBox::StandardButton answer;
    ApiResult result;
    // Whether a disconnect request for the session went out.
    bool sent;
};

// The card and the USB box are answered with Yes, so their refusal comes from the terminal kind
// and not from the user.
TEST_F(Sessions, DisconnectEndsOnlyANetworkSessionOnYes) {
    const DisconnectCase cases[] = {
        {"network, yes", kNetwork, QMessageBox::Yes, kApiOk, true},
        {"network, no", kNetwork, QMessageBox::No, kApiFailed, false},
        {"PCI card, yes", kPci, QMessageBox::Yes, kApiNotImplemented, false},
        {"USB box, yes", kUsb, QMessageBox::Yes, kApiNotImplemented, false},
    };
    for (const DisconnectCase& c : cases) {
        client.sessions = {MakeSession(1, 0x21, c.terminal_kind, 400)};
        page->RefreshSessions();
        // The prompt lives for one case, so an answer left unused by a refused kind cannot serve
        // the next case.
        ScriptedPrompt prompt;
        prompt.answers = {c.answer};
        // Requests pile up in this list across cases, so it starts empty for each.
        disconnected.clear();
        EXPECT_EQ(page->DisconnectSession(DetailsOf(0x21)), c.result) << c.what;
        EXPECT_EQ(disconnected == std::vector<std::uint32_t>{0x21}, c.sent) << c.what;
        client.sessions.clear();
        page->RefreshSessions();
    }
    EXPECT_EQ(page->DisconnectSession(nullptr), kApiFailed);
}

// Closes the next modal dialog with `result` once it is up, meanwhile
// letting the session list change under it.
void CloseModalWith(int result, std::function<void()> meanwhile = {}) {
    // Call this before the command that opens the dialog: the zero timer fires once an event loop
    // runs, which is the dialog's own. Both arguments are captured by value because this function
    // has returned by then; whatever `meanwhile` refers to must still be alive.
    QTimer::singleShot(0, [result, meanwhile] {
        if (meanwhile) meanwhile();
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(result);
    });
}

TEST_F(Sessions, ChangeResolutionOfAnIdleCardGoesStraightToTheMode) {
    // State 800 is not active, so no question comes before the dialog.
    client.sessions = {MakeSession(1, 0x21, kPci, 800)};
    page->RefreshSessions();
    ScriptedPrompt prompt;
    // The dialog reports the chosen mode as an offset from kApplyResultBase, so base + 3 reaches
    // the client as mode 3.
    CloseModalWith(ResolutionDlg::kApplyResultBase + 3, [&] {
        client.sessions.clear();
        page->NotifySlot();
    });
    // The session vanishes from the list while the dialog is up, yet the command still needs its
    // details for the mode and the start. The refresh therefore waits until the command is
    // through, and the row is gone afterwards.
    EXPECT_EQ(page->ChangeResolution(DetailsOf(0x21)), kApiOk);
    EXPECT_TRUE(prompt.boxes.empty());
    EXPECT_EQ(client.resolutions, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{0x21, 3}}));
    EXPECT_EQ(client.started, std::vector<std::uint32_t>{0x21});
    EXPECT_EQ(page->Tree()->topLevelItemCount(), 0);
}

TEST_F(Sessions, SendMessageDeliversNothingAndSaysSo) {
    client.sessions = {MakeSession(1, 0x21, kPci, 200)};
    page->RefreshSessions();
    ScriptedPrompt prompt;
    // Without a current row, nothing opens.
    HvCustomEvent send(CommandEventType(ConsoleCommand::kSendMessage), nullptr);
    // sendEvent delivers directly, so the handler has finished before the next line looks for a
    // dialog.
    QCoreApplication::sendEvent(page, &send);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    CloseModalWith(QDialog::Rejected);
    // Cancelling the dialog counts as success and shows no box.
    EXPECT_EQ(page->SendMessage(DetailsOf(0x21)), kApiOk);
    EXPECT_TRUE(prompt.boxes.empty());
    CloseModalWith(QDialog::Accepted, [&] {
        client.sessions.clear();
        page->NotifySlot();
    });
    // Accepting is what fails, and the user is told with one box that the message was not sent.
    EXPECT_EQ(page->SendMessage(DetailsOf(0x21)), kApiFailed);
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_TRUE(prompt.boxes[0].text.contains("not sent"));
    EXPECT_EQ(page->Tree()->topLevelItemCount(), 0);
}

}  // namespace
}  // namespace hvtest

namespace hvtest {
namespace {

// The page with two sessions, grabbed offscreen.
TEST_F(Sessions, PageWithTwoSessionsGrabsToAPng) {
    client.sessions = {MakeSession(1, 0x21, kPci, 200, "ann"), MakeSession(2, 0x22, kPci, 300, "bob")};
    page->RefreshSessions();
    // Pane and page get the same fixed size, which the size of the grabbed image is checked
    // against.
    pane.resize(640, 300);
    page->resize(640, 300);
    page->show();
    const QImage image = GrabToPng(*page, "sessions_page");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(640, 300));
    // More than two colours means that something beyond text on a flat background was painted.
    EXPECT_GT(ColourCount(image, image.rect()), 2);
    QStringList titles;
    for (int column = 0; column < page->Tree()->columnCount(); ++column)
        if (!page->Tree()->isColumnHidden(column)) titles << page->Tree()->headerItem()->text(column);
    // Hidden columns are skipped above, so the CPU column is missing from the titles.
    EXPECT_EQ(titles, (QStringList{"Session", "User Name", "Device Name", "Session Status"}));
    EXPECT_EQ(RowTexts(kSessionColumnName), (QStringList{"Session 1", "Session 2"}));
    EXPECT_EQ(RowTexts(kSessionColumnUser), (QStringList{"ann", "bob"}));
    EXPECT_EQ(page->Title(), "Sessions");
}

}  // namespace
}  // namespace hvtest
