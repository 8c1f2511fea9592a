// The main window on the offscreen platform (an 800 x 600 screen), in a
// process of its own without the machine's network, data folder or bus:
// no daemon answers, so the window warns twice and shows the P-series and
// Z-series families.
#include "column_selector_driver.h"
#include "console/core/list_view_series.h"
#include "console/core/result_view.h"
#include "console/devices/device_list_view.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/z_series_device_list_view.h"
#include "console/dialogs/ask_password_dlg.h"
#include "console/dialogs/set_password_dlg.h"
#include "console/sessions/sessions_mgr.h"
#include "console/shell/hv_console.h"
#include "console/system_settings/system_settings_view.h"
#include "console_isolation.h"
#include "console_test_app.h"
#include "modal_watch.h"
#include "page_observers.h"
#include "sessions_fixture.h"
#include "window_texts.h"
#include "xml_text.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// Keeps the order in which the boxes were shown, so a test can compare the whole sequence or count
// one text.
QStringList BoxTexts(const ScriptedPrompt& prompt) {
    QStringList texts;
    for (const ConsoleBoxRequest& box : prompt.boxes) texts << box.text;
    return texts;
}

// The text of every element named `tag` in the file.
QStringList ElementTexts(const QString& path, const QString& tag) {
    // A file that can't be opened or parsed gives a one-entry list with the reason, which then
    // shows up in the failed comparison. A sound file without the tag gives an empty list.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {"(no file)"};
    QDomDocument document;
    if (!document.setContent(&file)) return {"(no XML)"};
    QStringList texts;
    // Searches at any depth and returns the elements in document order.
    const QDomNodeList found = document.elementsByTagName(tag);
    for (int i = 0; i < found.size(); ++i) texts << found.at(i).toElement().text();
    return texts;
}

// POSIX reads the doubled slash as one; the same holds for the devices file.
const QString kSettingsFile = "/var/opt/halvermoot//HvConsole.xml";
const QString kDevicesFile = "/var/opt/halvermoot//Devices.xml";

// Gives each test an empty data folder and a prompt that records boxes instead of showing them.
// Tests build the window themselves, so they can change its settings between construction and
// Init.
class ConsoleWindow : public testing::Test {
protected:
    void SetUp() override {
        // Comes first: the next step empties the data folder, which must be the private one. A
        // failed assertion returns before anything is deleted.
        ASSERT_EQ(enter_private_console_host(), "") << "the window needs a private network and data folder";
        // Closing a window writes its settings, so without this a test would start with what the
        // one before it left.
        clear_console_data_folder();
        ConsoleTestApp();
    }

    // Destroys the window while the prompt still stands to take a box. A test that has already
    // reset the pointer passes through unchanged.
    void TearDown() override { console_.reset(); }

    // Builds the window without Init. The new window is constructed before the assignment destroys
    // an older one, so a test that wants a second window resets console_ first or the two overlap.
    // The reference is valid until that reset.
    HvConsole& MakeConsole() {
        console_ = std::make_unique<HvConsole>();
        return *console_;
    }

    HvConsole& InitConsole() {
        HvConsole& console = MakeConsole();
        // Has to be EXPECT: the ASSERT macros return without a value and can't be used in a
        // function that returns a reference. A failed Init is recorded and the test goes on.
        EXPECT_TRUE(console.Init());
        return console;
    }

    // Declared before the window so that it is destroyed after it.
    ScriptedPrompt prompt_;
    std::unique_ptr<HvConsole> console_;
};

TEST_F(ConsoleWindow, TakesTheSmallScreenWhole) {
    HvConsole& console = MakeConsole();
    // The constructor registers the window and the destructor takes it back, as the end of this
    // test checks.
    EXPECT_EQ(MainConsole(), &console);
    // The normal 850 x 600 would not fit this screen, so the size and the minimum both shrink to
    // 800 x 550.
    EXPECT_EQ(console.size(), QSize(800, 550));
    EXPECT_EQ(console.minimumSize(), QSize(800, 550));
    EXPECT_EQ(console.windowTitle(), "Halvermoot Korrel Management Console");
    EXPECT_FALSE(console.windowIcon().isNull());
    // No scan runs yet: the progress rows are hidden.
    EXPECT_TRUE(console.ui.widgetScannningLabels->isHidden());
    EXPECT_TRUE(console.ui.widgetScanningControls->isHidden());
    console_.reset();
    EXPECT_EQ(MainConsole(), nullptr);
}

TEST_F(ConsoleWindow, WithoutTheDaemonWarnsTwiceAndShowsBothNetworkFamilies) {
    // Init returns true here: a missing daemon limits the window but does not stop it from
    // opening.
    HvConsole& console = InitConsole();
    // The order is part of the check: first the system module, then the station module.
    EXPECT_EQ(BoxTexts(prompt_), (QStringList{"Limited usage. Korrel system core module is not running.",
                                              "Limited usage. Korrel station core module is not running."}));
    for (const ConsoleBoxRequest& box : prompt_.boxes) {
        EXPECT_EQ(box.kind, BoxKind::kWarning);
        // The boxes belong to the main window, so they open over it.
        EXPECT_EQ(box.parent, &console);
    }
    EXPECT_LT(console.systemStatus, 0);
    EXPECT_LT(console.stationStatus, 0);
    // With no answer from the system module there is no mask to read, and the window assumes the
    // two network families.
    EXPECT_TRUE(console.pSeries && console.zSeries);
    EXPECT_FALSE(console.qSeries || console.wSeries);

    // The pointer is read on the next lines, so a missing tree has to end the test here.
    ASSERT_NE(console.tree, nullptr);
    EXPECT_EQ(TopLevelTexts(*console.tree),
              (QStringList{"Halvermoot Korrel", "Profiles", "USB Assignment", "Sessions", "Devices"}));
    EXPECT_EQ(ChildTexts(*console.devicesItem), (QStringList{"P-Series", "Z-Series"}));
    EXPECT_EQ(ChildTexts(*console.productItem), (QStringList{"System Settings"}));
    // Each node carries its page, registered under the node's type.
    for (QTreeWidgetItem* node :
         {console.productItem, console.profilesItem, console.usbItem, console.sessionsItem, console.devicesItem,
          console.pSeriesItem, console.zSeriesItem, console.systemSettingsItem}) {
        // The link is checked both ways: the node leads to its record, and the record names the
        // node and carries the node's type as its tag. Selecting a node relies on this to find the
        // page.
        ResultWidget* record = ResultView::RecordOf(node);
        ASSERT_NE(record, nullptr) << qPrintable(node->text(0));
        EXPECT_EQ(record->tag, node->type());
        EXPECT_EQ(record->item, node);
        EXPECT_FALSE(node->icon(0).isNull()) << qPrintable(node->text(0));
    }
    EXPECT_EQ(ResultView::RecordOf(console.pSeriesItem)->page, console.pSeriesList);
    // Both device lists work with the one profiles page of the window, not with copies of their
    // own.
    EXPECT_EQ(console.pSeriesList->ProfilesPage(), console.profilesPage);
    EXPECT_EQ(console.zSeriesList->ProfilesPage(), console.profilesPage);

    ASSERT_NE(console.viewMenu, nullptr);
    EXPECT_EQ(console.ui.MenuBar->actions().indexOf(console.viewMenu->menuAction()), 1);  // after "&File"
    EXPECT_EQ(console.autoRefreshAction->text(), "Automatically Refresh P-Series/Z-Series Device Lists");
    EXPECT_FALSE(console.autoRefreshAction->isChecked());
    EXPECT_FALSE(console.ui.actionAdminPassword->isVisible());

    EXPECT_EQ(VisibleToolBarTexts(*console.ui.ToolBar),
              (QStringList{"&Refresh", "Send &Message", "&View", "&Disconnect", "S&top", "&Start", "&Help"}));
    // Discovery runs with the default method.
    EXPECT_EQ(console.locator->SearchPlan().method, kSearchBroadcast);
}

// Init only prepares the first update; it runs from the event loop. The test puts a scripted
// client in place between the two and so sees the first read.
TEST_F(ConsoleWindow, FirstUpdateStartsTheSearchAndReadsTheSessions) {
    HvConsole& console = InitConsole();
    // The sessions page reads one session from a scripted daemon.
    hvtest::ScriptedStationClient daemon;
    daemon.sessions = {hvtest::MakeSession(1, 0x21, TERMINAL_KIND_PCI_CARD, 200)};
    // The page takes the status by address, so this variable has to live as long as the page uses
    // the scripted client.
    const ApiResult connected = kApiOk;
    console.sessionsPage->SetStationClient(&daemon, &connected);
    // Setting the client must not read by itself, otherwise the wait below would be met before the
    // update ran.
    EXPECT_EQ(daemon.list_calls, 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return daemon.list_calls > 0; }));
    // Neither list has been selected in this test, so the headers were drawn by the update and not
    // by a change of node.
    EXPECT_TRUE(HeaderDrawn(*console.pSeriesList));
    EXPECT_TRUE(HeaderDrawn(*console.zSeriesList));
    // The page was set up with the window's "Sessions" node before it read.
    EXPECT_EQ(console.sessionsItem->childCount(), 1);
    // The scripted client and its status are locals that end before TearDown destroys the window,
    // so the page goes back to the window's own pair.
    console.sessionsPage->SetStationClient(&console.stationClient, &console.stationStatus);
}

// Each row: the stored password, the prompt's answers, what Init returns,
// how often it asked and how often it said "Wrong password.".
struct GateCase {
    const char* name;
    const char* admin;
    // Used in order, one for each prompt; nullopt stands for a cancelled dialog.
    std::vector<std::optional<QString>> answers;
    // When false the console is left without a way to ask.
    bool prompter;
    bool opens;
    int prompts;
    // A cancelled prompt does not count here: it ends the gate without a box.
    int wrong;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from testing::Test, so the parameter comes in through the interface
// class; TestWithParam would add a second Test base.
class AdminGate : public ConsoleWindow, public testing::WithParamInterface<GateCase> {};

// Replaces the password dialog with a function that plays back the row's answers, then checks the
// result of Init, the number of prompts and the number of "Wrong password." boxes.
TEST_P(AdminGate, OpensOnlyForTheStoredPassword) {
    const GateCase& row = GetParam();
    HvConsole& console = MakeConsole();
    // Set before Init, which is where the password is checked.
    console.settings.Admin = QString::fromLatin1(row.admin);
    int prompts = 0;
    // Removes the console's own prompt, a modal dialog that would wait for input. Rows without a
    // prompter keep it empty.
    console.askAdminPassword = nullptr;
    if (row.prompter) {
        console.askAdminPassword = [&](QWidget* parent, const QString& title, const QString& text) {
            EXPECT_EQ(parent, &console);
            EXPECT_EQ(title, "Administrator Password");
            EXPECT_EQ(text, "Password is required to open console.");
            // at() throws once the answers run out, so a gate that asks too often fails instead of
            // asking forever. The same index counts the prompts.
            return row.answers.at(prompts++);
        };
    }
    EXPECT_EQ(console.Init(), row.opens);
    EXPECT_EQ(prompts, row.prompts);
    EXPECT_EQ(BoxTexts(prompt_).count("Wrong password."), row.wrong);
    // Nothing is built for a console that does not open.
    EXPECT_EQ(console.tree != nullptr, row.opens);
}

// WrongThenRight gives two answers that differ from the password, one just in case, and then the
// right one: three prompts, two boxes, and the console opens. WrongThenCancel has one wrong answer
// and a cancel: two prompts, one box, and it stays shut.
INSTANTIATE_TEST_SUITE_P(
    Rows, AdminGate,
    testing::Values(
        GateCase{"NoPassword", "", {}, false, true, 0, 0},
        GateCase{"Right", "s3cret", {QString("s3cret")}, true, true, 1, 0},
        GateCase{"WrongThenRight", "s3cret", {QString("S3cret"), QString(""), QString("s3cret")}, true, true, 3, 2},
        GateCase{"WrongThenCancel", "s3cret", {QString("x"), std::nullopt}, true, false, 2, 1},
        // A password no prompt can check keeps the console shut.
        GateCase{"NoPrompt", "s3cret", {}, false, false, 0, 0}),
    [](const testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

// Answers the next modal dialog of type Dialog (not `skip` while that one
// lives) with `act`.
template <typename Dialog>
void AnswerNextDialog(std::function<void(Dialog&)> act, QWidget* skip = nullptr) {
    // A modal dialog blocks its caller but runs an event loop of its own, and this timer fires
    // inside that loop. It must therefore be started before the call that opens the dialog.
    auto* timer = new QTimer;
    timer->setInterval(20);
    // The callback is copied, as it outlives this function. The QPointer turns null when the
    // skipped dialog is destroyed, so a later dialog at the same address is not passed over by
    // mistake.
    QObject::connect(timer, &QTimer::timeout, [timer, act, skipped = QPointer<QWidget>(skip)] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        // Keeps polling while no modal dialog is up, while it is of another type, while it is the
        // skipped one or while it is not shown yet.
        if (!dialog || dialog == skipped.data() || !dialog->isVisible()) return;
        // Stopped before the callback, which may run events and would otherwise be entered again.
        // Deletion is deferred because the timer is still inside its own signal.
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start();
}

// Goes through the OK button, so the dialog's own accept path is part of the test.
void EnterPassword(AskPasswordDlg& dialog, const QString& text) {
    dialog.ui.lineEditPassword->setText(text);
    dialog.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
}

// The gate and the menu entry through the real dialogs.
TEST_F(ConsoleWindow, PasswordDialogsGateTheConsoleAndSetThePassword) {
    HvConsole& console = MakeConsole();
    console.settings.Admin = "s3cret";
    // Set up before Init, which does not return until the dialogs are answered.
    AnswerNextDialog<AskPasswordDlg>([](AskPasswordDlg& first) {
        EXPECT_EQ(first.windowTitle(), "Administrator Password");
        EnterPassword(first, "S3CRET");
        // The first dialog may still exist when the second timer starts, so it is named as the one
        // to skip; otherwise the second answer could go to it. The first answer differed from the
        // password just in case, so a second dialog must follow.
        AnswerNextDialog<AskPasswordDlg>([](AskPasswordDlg& second) { EnterPassword(second, "s3cret"); }, &first);
    });
    ASSERT_TRUE(console.Init());
    // The box goes to the recording prompt, so it does not block between the two dialogs.
    EXPECT_EQ(BoxTexts(prompt_).count("Wrong password."), 1);

    // Prepared before the menu entry is triggered, since trigger() returns after the dialog has
    // closed.
    AnswerNextDialog<SetPasswordDlg>([](SetPasswordDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Administrator Password");
        EXPECT_EQ(dialog.ui.lineEditPassword1->text(), "s3cret");  // the current one
        dialog.ui.lineEditPassword1->setText("n3w");
        // Both fields get the same text, the case in which the dialog's new password reaches the
        // settings.
        dialog.ui.lineEditPassword2->setText("n3w");
        dialog.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    console.ui.actionAdminPassword->trigger();
    EXPECT_EQ(console.settings.Admin, "n3w");
}

TEST_F(ConsoleWindow, CancelledPasswordDialogKeepsTheConsoleShut) {
    HvConsole& console = MakeConsole();
    console.settings.Admin = "s3cret";
    // Cancel is the one answer given: Init must give up at once, without asking again.
    AnswerNextDialog<AskPasswordDlg>(
        [](AskPasswordDlg& dialog) { dialog.ui.buttonBox->button(QDialogButtonBox::Cancel)->click(); });
    EXPECT_FALSE(console.Init());
    EXPECT_EQ(console.tree, nullptr);
}

// Opens the window on its Devices page and keeps the page's list at hand. The list belongs to the
// page and is gone when the window is.
class DevicesPage : public ConsoleWindow {
protected:
    void SetUp() override {
        ConsoleWindow::SetUp();
        HvConsole& console = InitConsole();
        // The tests below click at item positions, which need a window that is shown and laid out.
        console.show();
        console.tree->setCurrentItem(console.devicesItem);
        list_ = console.devicesPage->List();
        ASSERT_NE(list_, nullptr);
    }

    // Takes a point in the viewport's coordinates. QTest's mouse clicks don't produce a context
    // menu event, so it is sent directly. sendEvent returns after the handler is done, so a menu
    // has opened and closed by then.
    void RightClick(const QPoint& at) {
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, list_->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list_->viewport(), &request);
    }

    QListWidget* list_ = nullptr;
};

TEST_F(DevicesPage, ListsTheFamiliesBelowItsHeader) {
    ASSERT_EQ(list_->count(), 2);
    EXPECT_EQ(list_->item(0)->text(), "P-Series");
    EXPECT_EQ(list_->item(1)->text(), "Z-Series");
    EXPECT_FALSE(list_->item(0)->icon().isNull());
    // The content starts 80 pixels down, which leaves that strip to the page's header.
    EXPECT_EQ(console_->devicesPage->ContentWidget()->mapTo(console_->devicesPage, QPoint(0, 0)), QPoint(0, 80));
    EXPECT_EQ(console_->devicesPage->geometry().size(), console_->resultView->size());
}

TEST_F(DevicesPage, DoubleClickMakesTheFamilyNodeCurrent) {
    HvConsole& console = *console_;
    // Installed before the clicks, so that it sees what the page receives when its node becomes
    // current.
    const ReceivedEvents z_events(console.zSeriesList);
    // Collapsed on purpose: the later check that the node is expanded would otherwise say nothing
    // about the double click.
    console.devicesItem->setExpanded(false);
    // A double click is a press, a release and the double-click event.
    const QPoint centre = list_->visualItemRect(list_->item(1)).center();
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(console.tree->currentItem(), console.zSeriesItem);
    EXPECT_TRUE(console.devicesItem->isExpanded());
    EXPECT_EQ(console.resultView->Current()->page, console.zSeriesList);
    EXPECT_TRUE(console.zSeriesList->isVisible());
    // The double click selects the node once, so the page must get this event a single time
    // although two presses were sent.
    EXPECT_EQ(z_events.Count(1110), 1);
}

TEST_F(DevicesPage, MenuOpensOnlyOnTheCurrentEntry) {
    HvConsole& console = *console_;
    // The first entry is made current, which makes the second one the counterexample below.
    list_->setCurrentRow(0);
    const QRect entry = list_->visualItemRect(list_->item(0));
    // Five pixels right of the entry and near the bottom of the viewport, so it misses the entry
    // both ways.
    const QPoint outside(entry.right() + 5, list_->viewport()->height() - 3);
    {
        // The inner scope ends this driver before the second one is created. An empty optional
        // means that no menu opened.
        PopupMenuDriver menu;
        RightClick(outside);
        RightClick(list_->visualItemRect(list_->item(1)).center());  // another entry is not the current one
        EXPECT_FALSE(menu.entries.has_value());
    }

    console.devicesItem->setExpanded(false);
    PopupMenuDriver menu;
    // QRect::bottomRight() is the last pixel inside the rectangle, so this is the outermost point
    // that still belongs to the entry.
    RightClick(entry.bottomRight());  // edges count
    ASSERT_TRUE(menu.entries.has_value());
    // The P-Series node's menu, over the page, where the click was.
    EXPECT_EQ(menu.entries->value(0).text, "Add Group...");
    EXPECT_EQ(menu.parent, console.devicesPage);
    // The point lies beyond the 800-pixel screen's right edge: the menu is
    // moved left to fit, not up.
    EXPECT_EQ(menu.at.y(), list_->mapToGlobal(entry.bottomRight()).y());
    EXPECT_TRUE(console.devicesItem->isExpanded());
}

TEST_F(ConsoleWindow, ToolBarFollowsTheCurrentNodeAndCommandsReachItsPage) {
    HvConsole& console = InitConsole();
    // The second value of the session node types: the tool bar must accept a later session as well
    // as the first one.
    auto* session = new QTreeWidgetItem(console.sessionsItem, kNodeSessionFirst + 1);
    session->setText(0, "session");
    console.tree->setCurrentItem(session);
    EXPECT_EQ(VisibleToolBarTexts(*console.ui.ToolBar), (QStringList{"&Refresh", "&View", "S&top", "&Help"}));
    EXPECT_TRUE(console.stopAction->isEnabled());

    // The group node is not a session, so the session commands disappear again.
    console.tree->setCurrentItem(console.sessionsItem);
    EXPECT_EQ(VisibleToolBarTexts(*console.ui.ToolBar), (QStringList{"&Refresh", "&Help"}));
    const ReceivedEvents sessions(console.sessionsPage);
    console.refreshAction->trigger();
    console.stopAction->trigger();  // no Q-series cards: the page's own stop
    console.startAction->trigger();
    console.ui.actionE_xit->trigger();
    // Refresh, Stop and Start arrive as 1112, 1114 and 1113 in the order they were triggered. Exit
    // adds nothing to the list: it closes the window instead.
    EXPECT_EQ(sessions.types, (QList<int>{1112, 1114, 1113}));
    // Closing hides the window but does not destroy it, so the test can go on using its tree and
    // pages.
    EXPECT_FALSE(console.isVisible());

    // The P-Series node draws its list's header and fits its columns.
    DeviceListView& list = *console.pSeriesList;
    // Header and column width are spoiled first, so the checks below pass only if selecting the
    // node set them again.
    list.HeaderLabel()->clear();
    list.Tree()->setColumnWidth(0, 1);
    console.tree->setCurrentItem(console.pSeriesItem);
    EXPECT_TRUE(HeaderDrawn(list));
    EXPECT_NE(list.Tree()->columnWidth(0), 1);
}

// The scan row: what it shows is shown as it stands, and "Stop" ends the
// scan only on Yes.
TEST_F(ConsoleWindow, SystemSettingsPageLoadsWhenSelectedAndAsksWhenLeftWithChanges) {
    HvConsole& console = InitConsole();
    // Drops the two warnings from Init, so that the page's question is the first box in the list.
    prompt_.boxes.clear();
    SystemSettingsView* page = console.systemSettingsPage;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ResultView::RecordOf(console.systemSettingsItem)->page, page);
    EXPECT_EQ(console.systemSettingsItem->type(), 10);

    console.tree->setCurrentItem(console.systemSettingsItem);
    EXPECT_FALSE(page->isHidden());
    // Loaded from a daemon that does not answer: its rows are hidden.
    EXPECT_TRUE(page->Form().labelMyComputerName->isHidden());
    EXPECT_TRUE(page->Form().groupBoxAutoLogon->isHidden());
    EXPECT_FALSE(page->Form().pushButtonApply->isEnabled());

    // One edit is enough to mark the page as changed, which the Apply button shows. Without that
    // change the question below would not come.
    page->Form().spinBoxDelayUntilShutdown->setValue(60);
    ASSERT_TRUE(page->Form().pushButtonApply->isEnabled());
    // Queued beforehand, because the question is asked while setCurrentItem is still running.
    prompt_.answers.push_back(QMessageBox::No);
    console.tree->setCurrentItem(console.sessionsItem);
    ASSERT_EQ(prompt_.boxes.size(), 1u);
    EXPECT_EQ(prompt_.boxes[0].kind, BoxKind::kQuestion);
    EXPECT_EQ(prompt_.boxes[0].text, "Do you want to apply system settings?");
    // "No" drops the change but does not hold the user on the page.
    EXPECT_TRUE(page->isHidden());

    // Shown again it reloads; left unchanged it asks nothing.
    console.tree->setCurrentItem(console.systemSettingsItem);
    // Apply is disabled again: the edit that was refused did not survive the reload.
    EXPECT_FALSE(page->Form().pushButtonApply->isEnabled());
    console.tree->setCurrentItem(console.usbItem);
    // The count stays at one, so leaving an unchanged page asked nothing.
    EXPECT_EQ(prompt_.boxes.size(), 1u);
}

TEST_F(ConsoleWindow, SearchRowShowsPlainTextAndStopsOnlyOnYes) {
    HvConsole& console = InitConsole();
    prompt_.boxes.clear();
    console.ShowSearchProgress(true);
    console.SetSearchProgressMaximum(10);
    console.SetSearchProgressValue(3);
    // Passes the countdown and the address, and moves the bar one step: from 3 to 4 of 10. The
    // tags in the address must appear as typed, which is why the label has to be in plain text
    // format.
    console.UpdateSearchProgressBar("9", "<b>10.0.0.1</b>");
    EXPECT_EQ(console.ui.labelScanningIpAddress->textFormat(), Qt::PlainText);
    EXPECT_EQ(console.ui.labelScanningIpAddress->text(), "<b>10.0.0.1</b>");
    EXPECT_EQ(console.ui.labelScanningCountDown->text(), "9");
    EXPECT_EQ(console.ui.progressBarScanning->value(), 4);

    // Taken in order: the first click on Stop gets No, the second gets Yes.
    prompt_.answers = {QMessageBox::No, QMessageBox::Yes};
    console.ui.pushButtonStopScanning->click();
    // After No the row is still shown and the bar keeps its 4, so the scan was left alone.
    EXPECT_FALSE(console.ui.widgetScannningLabels->isHidden());
    EXPECT_EQ(console.ui.progressBarScanning->value(), 4);
    console.ui.pushButtonStopScanning->click();
    EXPECT_TRUE(console.ui.widgetScannningLabels->isHidden());
    EXPECT_TRUE(console.ui.widgetScanningControls->isHidden());
    // Yes hides both rows and sets the bar back, so the next scan starts from zero.
    EXPECT_EQ(console.ui.progressBarScanning->value(), 0);
    ASSERT_EQ(prompt_.boxes.size(), 2u);
    EXPECT_EQ(prompt_.boxes[0].text, "Do you want to stop device search process?");
    // Return on this box must not end a scan, so No is the preset button.
    EXPECT_EQ(prompt_.boxes[0].default_button, QMessageBox::No);
}

TEST_F(ConsoleWindow, ClosingWritesTheSettingsAndTheRememberedDevices) {
    HvConsole& console = InitConsole();
    // Changes the columns through the real selector, so that a visible setting and its stored form
    // are both tested.
    RunColumnSelector(
        *console.pSeriesList, [](ColumnSelector& selector) { SetEntryChecked(selector, kColumnUserName, false); },
        true);
    console.autoRefreshAction->trigger();
    ASSERT_TRUE(console.autoRefreshAction->isChecked());
    console.settings.SearchMethod = 2;
    // Destroying the window is what writes the files; they are read only after this line.
    console_.reset();

    EXPECT_EQ(ElementTexts(kSettingsFile, "SearchMethod"), QStringList{"2"});
    EXPECT_EQ(ElementTexts(kSettingsFile, "AutoRefreshClientDeviceLists"), QStringList{"true"});
    ASSERT_EQ(ElementTexts(kSettingsFile, "MainWindowGeometry").size(), 1);
    const QStringList columns = ElementTexts(kSettingsFile, "PSeriesDeviceListColumns");
    ASSERT_EQ(columns.size(), 1);
    // The columns are stored as binary data in Base64 text, so they are decoded before the size
    // and the first bytes are compared.
    const QByteArray slots_bytes = QByteArray::fromBase64(columns[0].toLatin1());
    ASSERT_EQ(slots_bytes.size(), 80);
    // Device Name, no User Name, Session.
    EXPECT_EQ(slots_bytes.left(12), QByteArray("\x10\0\x0A\0\0\0\0\0\x30\0\x0A\0", 12));
    EXPECT_EQ(ElementTexts(kSettingsFile, "ZSeriesDeviceListColumns").size(), 1);
    EXPECT_EQ(ElementTexts(kDevicesFile, "DeviceList").size(), 1);

    // The next window starts where this one ended.
    HvConsole& next = InitConsole();
    EXPECT_EQ(next.settings.SearchMethod, 2);
    EXPECT_TRUE(next.settings.AutoRefreshClientDeviceLists);
    // The page shows the columns it showed.
    ASSERT_NE(next.pSeriesList, nullptr);
    // Column 1 is the unchecked User Name and column 2 is Session: a hidden column does not shift
    // the ones after it.
    EXPECT_TRUE(next.pSeriesList->Tree()->isColumnHidden(1));
    EXPECT_FALSE(next.pSeriesList->Tree()->isColumnHidden(2));
    // The hidden column leaves a 0 in its place, so Session stays third in the slots, as it did in
    // the stored bytes.
    EXPECT_EQ(next.pSeriesList->ColumnSlots().mid(0, 3), (QList<int>{kColumnDeviceName, 0, kColumnSession}));
}

}  // namespace
