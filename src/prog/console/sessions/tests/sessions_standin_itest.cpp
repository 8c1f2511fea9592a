// The sessions page against the bus stand-in in a sandbox: the session list
// and its Notify come over the sandbox's private system bus, for the records
// the real daemon cannot produce (PCI cards, USB boxes, odd states, Z610
// heads, any session numbers).
#include <arpa/inet.h>

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "clientlib/qt/locator.h"
#include "console/sessions/info_view_session.h"
#include "console/sessions/screen_view_mgr.h"
#include "console/sessions/sessions_mgr.h"
#include "console_sandbox.h"
#include "console_test_app.h"
#include "notify_receiver.h"
#include "sessions_page_host.h"
#include "sim_records.h"
#include "station_client.h"

using namespace std::chrono_literals;

namespace hvtest {
namespace {

constexpr const char* kSessionsFile = "/run/sessions";
constexpr const char* kCallLog = "/run/standin.log";

// What the stand-in serves from now on; inside the sandbox.
void Serve(const std::string& lines) { std::ofstream(kSessionsFile, std::ios::trunc) << lines; }

// The stand-in sends the station service's Notify, as the daemon does when a
// session comes, changes or goes.
void Announce() {
    const QDBusMessage reply = QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
        "com.Halvermoot.StationServer", "/com/Halvermoot/StationServer", "com.Halvermoot.StationServer", "EmitNotify"));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
}

std::string CallLog() {
    std::ifstream in(kCallLog);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SessionsOnStandin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(box_.WriteFile(kSessionsFile, ""));
        standin_ = box_.Spawn({Binary("hv-bus-standin"), kCallLog, "--sessions-file", kSessionsFile});
        ASSERT_TRUE(wait_ready(standin_)) << standin_.Stderr();
    }
    void TearDown() override {
        standin_.Signal(SIGTERM);
        standin_.Wait(10s);
    }

    // `work` runs in a child inside the sandbox with the page on a real
    // station client whose Notify reaches the page.
    void OnPage(const std::function<void(SessionsPageHost&)>& work) {
        const int status = console_test::RunWindow(box_, [&] {
            HvStationClient station;
            ASSERT_EQ(station.IsValid(), 0);
            SessionsPageHost host(&station);
            ASSERT_NE(station.ConnectNotify(host.page), 0);
            work(host);
        });
        EXPECT_EQ(status, 0) << standin_.Stderr();
    }

    Sandbox box_;
    Process standin_;
};

TEST_F(SessionsOnStandin, NoticesBringRowsNodesAndPagesAndAnEmptyListTakesThemAll) {
    OnPage([](SessionsPageHost& host) {
        Serve(
            "2 0x22 4 200 0 0.0.0.0 -1 ann\n"
            "10 0x2A 4 200 0 0.0.0.0 -1 bob\n");
        Announce();
        ASSERT_TRUE(process_events_until([&] { return host.RowCount() == 2; }, 20s));
        EXPECT_EQ(host.RowTexts(kSessionColumnName), (QStringList{"Session 2", "Session 10"}));
        EXPECT_EQ(host.NodeTexts(), (QStringList{"Session 10", "Session 2"}));
        EXPECT_EQ(host.RowTexts(kSessionColumnUser), (QStringList{"ann", "bob"}));

        std::vector<int> types;
        std::vector<QPointer<InfoViewSession>> pages;
        const auto collect = [&] {
            for (int index = 0; index < host.sessions_node->childCount(); ++index) {
                QTreeWidgetItem* node = host.sessions_node->child(index);
                if (std::find(types.begin(), types.end(), node->type()) != types.end()) continue;
                types.push_back(node->type());
                ResultWidget* record = ResultView::RecordOf(node);
                ASSERT_NE(record, nullptr);
                auto* info = dynamic_cast<InfoViewSession*>(record->page);
                ASSERT_NE(info, nullptr);
                pages.emplace_back(info);
            }
        };
        collect();
        ASSERT_EQ(types.size(), 2u);
        for (int type : types) EXPECT_GE(static_cast<std::uint32_t>(type), kFirstSessionNodeType);

        // A third session: its node type lies beyond every earlier one.
        Serve(
            "2 0x22 4 200 0 0.0.0.0 -1 ann\n"
            "10 0x2A 4 200 0 0.0.0.0 -1 bob\n"
            "3 0x23 4 100 0 0.0.0.0 -1\n");
        Announce();
        ASSERT_TRUE(process_events_until([&] { return host.RowCount() == 3; }, 20s));
        collect();
        ASSERT_EQ(types.size(), 3u);
        EXPECT_GT(types[2], std::max(types[0], types[1]));

        // The list empties: every row, node and page goes.
        Serve("");
        Announce();
        ASSERT_TRUE(process_events_until([&] { return host.RowCount() == 0; }, 20s));
        EXPECT_EQ(host.sessions_node->childCount(), 0);
        for (int type : types) EXPECT_EQ(host.pane.FindPage(type), nullptr);
        EXPECT_EQ(host.page->Table()->head, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<InfoViewSession>& page : pages) EXPECT_TRUE(page.isNull());
    });
}

struct ServedCase {
    const char* what;
    std::uint32_t station;
    QString status;
    QString device;
};

TEST_F(SessionsOnStandin, KindsStatesAndHeadsShowAsServed) {
    OnPage([](SessionsPageHost& host) {
        // The Z610 whose second head runs session 4, as discovery found it.
        devsim::SimDevice z610 = devsim::sim_z610(inet_addr("10.99.0.7"), 7);
        z610.name = "Desk";
        auto* locator = new Locator;
        KeldDev* head = SimRecord(z610, 2);
        locator->AddDevice(head);
        head->Release();
        host.page->Setup(locator, &host.pane, host.sessions_node);
        locator->Release();

        Serve(
            "1 0x21 4 300 0 0.0.0.0 -1\n"
            "2 0x22 4 900 0 0.0.0.0 -1\n"
            "3 0x31 2 200 0 0.0.0.0 -1\n"
            "4 0x41 1 200 2 10.99.0.7 104 <i>eve</i>\n");
        Announce();
        ASSERT_TRUE(process_events_until([&] { return host.RowCount() == 4; }, 20s));
        const ServedCase cases[] = {
            {"PCI card connecting", 0x21, "Connecting", ""},
            {"PCI card in an unknown state", 0x22, "Undefined", ""},
            {"USB box", 0x31, "", ""},
            {"Z610 head 2", 0x41, "10.99.0.7 ", "Desk-2"},
        };
        for (const ServedCase& c : cases) {
            SessionItem* row = host.RowOf(c.station);
            ASSERT_NE(row, nullptr) << c.what;
            EXPECT_EQ(row->text(kSessionColumnStatus), c.status) << c.what;
            EXPECT_EQ(row->text(kSessionColumnDevice), c.device) << c.what;
        }
        EXPECT_EQ(host.RowOf(0x41)->text(kSessionColumnUser), "<i>eve</i>");
        EXPECT_EQ(host.DetailsOf(0x41)->display_number, 104);
        EXPECT_EQ(host.DetailsOf(0x21)->display_number, kNoDisplay);
    });
}

class RecordingBoxes final : public IScreenViewBoxes {
public:
    void Show(const ScreenViewBox& box) override { shown.push_back(box); }
    std::vector<ScreenViewBox> shown;
};

// The daemon names a started session's display after its last notice: View
// asks it again rather than finding no display to watch.
TEST_F(SessionsOnStandin, ViewAsksForADisplayLearnedAfterTheLastNotice) {
    const int status = console_test::RunWindow(box_, [] {
        HvStationClient station;
        RecordingBoxes boxes;
        SessionsPageHost host(&station, &boxes);
        Serve("5 0x51 1 200 0 10.99.0.9 -1 ann\n");
        host.page->RefreshSessions();
        SessionDetails* details = host.DetailsOf(0x51);
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->display_number, kNoDisplay);

        Serve("5 0x51 1 200 0 10.99.0.9 117 ann\n");
        // With the console on that display the manager refuses to watch
        // itself, which shows the number it was given.
        setenv("DISPLAY", ":117", 1);
        host.page->StartScreenView(details);
        unsetenv("DISPLAY");
        EXPECT_EQ(details->display_number, 117);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "There is no possibility to watch your own session.");
    });
    EXPECT_EQ(status, 0) << standin_.Stderr();
}

TEST_F(SessionsOnStandin, StoppingACardWithoutActiveSessionsAsksNothing) {
    OnPage([](SessionsPageHost& host) {
        Serve(
            "1 0x21 4 800 0 0.0.0.0 -1\n"
            "2 0x22 4 600 0 0.0.0.0 -1\n"
            "3 0x31 4 200 0 0.0.0.0 -1\n");
        host.page->RefreshSessions();
        ASSERT_EQ(host.RowCount(), 3);
        ScriptedPrompt prompt;
        EXPECT_EQ(host.page->StopStation(1), 0);
        EXPECT_TRUE(prompt.boxes.empty());
        EXPECT_EQ(CallLog().find("CloseSession"), std::string::npos);
    });
}

// The question box of a card stop is a real modal box; while it is open the
// sessions end and the daemon's notice arrives in the box's event loop. The
// details the stop collected stay valid (AddressSanitizer would report a use
// after free), and the refresh runs once the box has closed.
TEST_F(SessionsOnStandin, ANoticeWhileTheCardStopQuestionIsOpenRefreshesAfterIt) {
    OnPage([](SessionsPageHost& host) {
        Serve(
            "1 0x21 4 200 0 0.0.0.0 -1 ann\n"
            "2 0x22 4 400 0 0.0.0.0 -1 bob\n");
        host.page->RefreshSessions();
        ASSERT_EQ(host.RowCount(), 2);
        QPointer<InfoViewSession> first_page = host.page->FindEntryByStation(0x21)->page;

        HvStationClient listener;
        NotifyReceiver notices;
        ASSERT_NE(listener.ConnectNotify(&notices), 0);
        bool answered = false;
        int rows_while_open = -1;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || answered) return;
            answered = true;
            EXPECT_TRUE(box->text().contains("stop \nSession 1\nSession 2\n?")) << qPrintable(box->text());
            Serve("");
            Announce();
            EXPECT_TRUE(process_events_until([&] { return notices.count > 0; }, 20s));
            rows_while_open = host.RowCount();
            box->button(QMessageBox::Yes)->click();
        });
        watcher.start(20);
        EXPECT_EQ(host.page->StopStation(1), 0);
        watcher.stop();
        EXPECT_TRUE(answered);
        EXPECT_EQ(rows_while_open, 2);
        const std::string calls = CallLog();
        EXPECT_NE(calls.find("CloseSession 21000000"), std::string::npos) << calls;
        EXPECT_NE(calls.find("CloseSession 22000000"), std::string::npos) << calls;
        // The notice's refresh ran after the box: the sessions are gone.
        EXPECT_EQ(host.RowCount(), 0);
        EXPECT_EQ(host.sessions_node->childCount(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(first_page.isNull());
    });
}

// The daemon's terminal service that takes every call and answers none
// until told, on a bus connection of its own.
class HungTerminalServer : public QDBusVirtualObject {
public:
    HungTerminalServer() : bus_(QDBusConnection::connectToBus(QDBusConnection::SystemBus, "hung-terminal-server")) {}
    ~HungTerminalServer() override {
        bus_.unregisterObject(kPath);
        bus_.unregisterService(kService);
        QDBusConnection::disconnectFromBus("hung-terminal-server");
    }
    bool Register() { return bus_.registerService(kService) && bus_.registerVirtualObject(kPath, this); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        message.setDelayedReply(true);
        held.push_back(message);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    void AnswerAll() {
        for (const QDBusMessage& message : held) bus_.send(message.createReply());
        held.clear();
    }

    std::vector<QDBusMessage> held;

private:
    static constexpr const char* kService = "com.Halvermoot.TerminalServer";
    static constexpr const char* kPath = "/com/Halvermoot/TerminalServer";
    QDBusConnection bus_;
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// Disconnect with a daemon that never answers: the command returns, the
// window goes on painting, and the answer, once it comes, reads the list
// again.
TEST_F(SessionsOnStandin, DisconnectWaitingOnAHungDaemonLeavesTheWindowPainting) {
    OnPage([](SessionsPageHost& host) {
        Serve("5 0x51 1 400 0 10.99.0.9 -1 ann\n");
        host.page->RefreshSessions();
        const SessionDetailsRef details(host.DetailsOf(0x51));
        ASSERT_NE(details.get(), nullptr);
        HungTerminalServer daemon;
        ASSERT_TRUE(daemon.Register());
        host.nav.show();
        PaintCounter counter(host.nav);
        QSignalSpy answers(host.page, &SessionsMgr::DisconnectFinished);

        ScriptedPrompt prompt;
        prompt.answers = {QMessageBox::Yes};
        bool returned = false;
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(host.page->DisconnectSession(details.get()), kApiOk);
            returned = true;
        });
        ASSERT_TRUE(process_events_until([&] { return !daemon.held.empty(); }, 20s));
        EXPECT_TRUE(returned);
        const int before = counter.paints;
        host.nav.update();
        EXPECT_TRUE(process_events_until([&] { return counter.paints > before; }, 20s));
        EXPECT_EQ(answers.count(), 0);

        // The session is suspended by then; the answer brings the list again.
        Serve("5 0x51 1 600 0 10.99.0.9 -1 ann\n");
        daemon.AnswerAll();
        ASSERT_TRUE(process_events_until([&] { return answers.count() == 1; }, 20s));
        EXPECT_EQ(answers.at(0).at(1).toInt(), kApiOk);
        EXPECT_FALSE(details.get()->active);
    });
}

}  // namespace
}  // namespace hvtest
