// The main window's PCI-card nodes and their menus against the bus stand-in
// in a sandbox: the terminal list, the stations and their sessions come
// over the sandbox's private system bus, as only the stand-in can serve
// them (cards with other terminals between them, busy and free stations).
#include "console/core/result_view.h"
#include "console/q_series/q_series_list_view.h"
#include "console/sessions/info_view_session.h"
#include "console/sessions/session_details.h"
#include "console/shell/hv_console.h"
#include "console_sandbox.h"
#include "console_test_app.h"
#include "modal_watch.h"
#include "window_texts.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace std::chrono_literals;

namespace {

constexpr const char* kSessionsFile = "/run/sessions";
constexpr const char* kTerminalsFile = "/run/terminals";
constexpr const char* kCallLog = "/run/standin.log";

// Cards 1, 10 and 20 with a network terminal between the first two; the
// stations of a card are its id plus the channel.
constexpr const char* kTerminals =
    "1 4 2 CardA\n"
    "5 1 0 Box\n"
    "10 4 3 CardB\n"
    "20 4 1 CardC\n";
// Station 1 free, 2, 10 and 11 busy, 12 unknown to the daemon, 20 free.
constexpr const char* kStations =
    "1 1 4 100 0 0.0.0.0 -1\n"
    "2 2 4 200 0 0.0.0.0 0 ann\n"
    "3 10 4 200 0 0.0.0.0 3 bob\n"
    "4 11 4 200 0 0.0.0.0 4 cy\n"
    "5 20 4 100 0 0.0.0.0 -1\n";

// The session commands in the stand-in's log, from its `from`th line on.
QStringList SessionCalls(std::size_t from = 0) {
    std::ifstream in(kCallLog);
    QStringList calls;
    std::string line;
    for (std::size_t n = 0; std::getline(in, line); ++n) {
        const QString text = QString::fromStdString(line);
        if (n >= from && (text.startsWith("StartSession ") || text.startsWith("CloseSession "))) calls << text;
    }
    return calls;
}

std::size_t LogLines() {
    std::ifstream in(kCallLog);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

QStringList Texts(const std::optional<QList<MenuEntry>>& entries) {
    QStringList texts;
    if (entries)
        for (const MenuEntry& entry : *entries) texts << entry.text + (entry.enabled ? "" : " (off)");
    return texts;
}

QTreeWidgetItem* Child(QTreeWidgetItem* node, const QString& text) {
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->text(0) == text) return node->child(i);
    return nullptr;
}

class QSeriesNodes : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(box_.WriteFile(kSessionsFile, kStations));
        ASSERT_TRUE(box_.WriteFile(kTerminalsFile, kTerminals));
        standin_ = box_.Spawn({hvtest::Binary("hv-bus-standin"), kCallLog, "--sessions-file", kSessionsFile,
                               "--terminals-file", kTerminalsFile});
        ASSERT_TRUE(hvtest::wait_ready(standin_)) << standin_.Stderr();
    }
    void TearDown() override {
        standin_.Signal(SIGTERM);
        standin_.Wait(10s);
    }

    // `work` runs in a child inside the sandbox with a console whose host
    // has PCI cards only.
    void OnConsole(const std::function<void(HvConsole&)>& work) {
        const int status = console_test::RunWindow(box_,
                                                   [&] {
                                                       ScriptedPrompt prompt;
                                                       HvConsole console;
                                                       ASSERT_TRUE(console.Init());
                                                       ASSERT_TRUE(console.qSeries);
                                                       ASSERT_NE(console.qSeriesItem, nullptr);
                                                       work(console);
                                                   },
                                                   {"DISPLAY=:4"});
        EXPECT_EQ(status, 0) << standin_.Stderr();
    }

    static std::optional<QList<MenuEntry>> Menu(HvConsole& console, QTreeWidgetItem* node, const QString& entry = {}) {
        PopupMenuDriver driver(entry);
        console.ShowTreeContextMenu(&console, node, QPoint(10, 10));
        return driver.entries;
    }

    hvtest::Sandbox box_;
    hvtest::Process standin_;
};

TEST_F(QSeriesNodes, CardsAreNumberedInTheWholeListAndStationsFollowTheSwitch) {
    OnConsole([](HvConsole& console) {
        QTreeWidgetItem* q = console.qSeriesItem;
        ASSERT_EQ(ChildTexts(*q), (QStringList{"CardA [1]", "CardB [3]", "CardC [4]"}));
        EXPECT_EQ(q->child(1)->type(), kNodeQSeriesTerminal + 2);
        EXPECT_EQ(q->child(1)->data(1, Qt::UserRole).toUInt(), 10u);
        EXPECT_EQ(ChildTexts(*q->child(0)), (QStringList{"Station 1", "Station 2"}));
        EXPECT_EQ(ChildTexts(*q->child(1)), (QStringList{"Station 10", "Station 11"}));  // 12 is unknown
        EXPECT_EQ(q->child(1)->child(0)->type(), kNodeQSeriesStation + 10);
        // Each node has its own page; the Q-series page lists the cards.
        for (QTreeWidgetItem* node : {q->child(0), q->child(0)->child(1)}) {
            ResultWidget* record = ResultView::RecordOf(node);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->tag, node->type());
            EXPECT_NE(record->page, nullptr);
        }
        EXPECT_EQ(console.qSeriesPage->CardNodes(), (QList<QTreeWidgetItem*>{q->child(0), q->child(1), q->child(2)}));

        EXPECT_EQ(Texts(Menu(console, q)),
                  (QStringList{"Start All Sessions...", "Stop All Sessions...", "Show Stations"}));
        Menu(console, q, "Show Stations");
        EXPECT_FALSE(console.showStations);
        ASSERT_EQ(ChildTexts(*q), (QStringList{"CardA [1]", "CardB [3]", "CardC [4]"}));
        for (int i = 0; i < q->childCount(); ++i) EXPECT_EQ(q->child(i)->childCount(), 0);
        EXPECT_EQ(console.qSeriesPage->CardNodes().size(), 3);

        Menu(console, q, "Show Stations");
        EXPECT_TRUE(console.showStations);
        ASSERT_EQ(q->childCount(), 3);
        EXPECT_EQ(ChildTexts(*q->child(0)), (QStringList{"Station 1", "Station 2"}));
        // The old pages went with their nodes; the new ones are in the pane.
        EXPECT_TRUE(ProcessEventsUntil([&] { return console.resultView->FindPage(kNodeQSeriesStation + 1); }));
    });
}

TEST_F(QSeriesNodes, SessionEntriesFollowTheCountingRule) {
    OnConsole([](HvConsole& console) {
        QTreeWidgetItem* q = console.qSeriesItem;
        // A row per node: its menu as shown, "(off)" marking a disabled entry.
        const struct {
            QTreeWidgetItem* node;
            QStringList entries;
        } rows[] = {
            {q, {"Start All Sessions...", "Stop All Sessions...", "Show Stations"}},  // free and busy
            {Child(q, "CardA [1]"), {"Terminal Settings...", "Start All Sessions...", "Stop All Sessions..."}},
            {Child(q, "CardB [3]"),  // busy only
             {"Terminal Settings...", "Start All Sessions... (off)", "Stop All Sessions..."}},
            {Child(q, "CardC [4]"),  // free only
             {"Terminal Settings...", "Start All Sessions...", "Stop All Sessions... (off)"}},
            {Child(Child(q, "CardA [1]"), "Station 1"),
             {"Station Settings...", "Start Session...", "Stop Session... (off)"}},
            {Child(Child(q, "CardA [1]"), "Station 2"),
             {"Station Settings...", "Start Session... (off)", "Stop Session..."}},
        };
        for (const auto& row : rows) {
            ASSERT_NE(row.node, nullptr);
            EXPECT_EQ(Texts(Menu(console, row.node)), row.entries) << row.node->text(0).toStdString();
        }
        EXPECT_TRUE(SessionCalls().isEmpty());
    });
}

TEST_F(QSeriesNodes, SessionCommandsReachEveryStationAfterTheQuestion) {
    OnConsole([](HvConsole& console) {
        ScriptedPrompt prompt;
        QTreeWidgetItem* q = console.qSeriesItem;

        prompt.answers = {QMessageBox::No};
        Menu(console, q, "Start All Sessions...");
        ASSERT_EQ(prompt.boxes.size(), 1u);
        EXPECT_EQ(prompt.boxes[0].text, "Do you want to start all sessions on all terminals?");
        EXPECT_EQ(prompt.boxes[0].default_button, QMessageBox::Yes);
        EXPECT_TRUE(SessionCalls().isEmpty());

        // Every station of every terminal the daemon names, 12 included.
        std::size_t from = LogLines();
        prompt.answers = {QMessageBox::Yes};
        Menu(console, q, "Stop All Sessions...");
        EXPECT_EQ(SessionCalls(from),
                  (QStringList{"CloseSession 01000000", "CloseSession 02000000", "CloseSession 0a000000",
                               "CloseSession 0b000000", "CloseSession 0c000000", "CloseSession 14000000"}));
        // The nodes were rebuilt.
        ASSERT_EQ(ChildTexts(*console.qSeriesItem), (QStringList{"CardA [1]", "CardB [3]", "CardC [4]"}));

        from = LogLines();
        prompt.boxes.clear();
        prompt.answers = {QMessageBox::Yes};
        Menu(console, Child(console.qSeriesItem, "CardB [3]"), "Stop All Sessions...");
        EXPECT_EQ(prompt.boxes.at(0).text, "Do you want to stop all sessions on selected terminal?");
        EXPECT_EQ(SessionCalls(from),
                  (QStringList{"CloseSession 0a000000", "CloseSession 0b000000", "CloseSession 0c000000"}));

        from = LogLines();
        prompt.answers = {QMessageBox::Yes};
        Menu(console, Child(Child(console.qSeriesItem, "CardA [1]"), "Station 1"), "Start Session...");
        EXPECT_EQ(SessionCalls(from), QStringList{"StartSession 01000000"});

        from = LogLines();
        prompt.answers = {QMessageBox::Yes};
        QTreeWidgetItem* busy = Child(Child(console.qSeriesItem, "CardA [1]"), "Station 2");
        ASSERT_NE(busy, nullptr);
        new QTreeWidgetItem(busy, kNodeSessionFirst);  // a node under the station goes with the session
        Menu(console, busy, "Stop Session...");
        EXPECT_EQ(SessionCalls(from), QStringList{"CloseSession 02000000"});
        EXPECT_EQ(busy->childCount(), 0);

        // The dialogs of the settings entries open and close.
        ModalDialogWatch dialogs;
        Menu(console, Child(console.qSeriesItem, "CardA [1]"), "Terminal Settings...");
        Menu(console, Child(Child(console.qSeriesItem, "CardA [1]"), "Station 1"), "Station Settings...");
        EXPECT_EQ(dialogs.opened, (QStringList{"QSeriesCardSettings", "QSeriesStationSettings"}));
    });
}

// The tool bar's Stop on a session node of a PCI-card host: the question,
// then the session of that node's station is closed.
TEST_F(QSeriesNodes, ToolBarStopClosesTheSelectedSession) {
    OnConsole([](HvConsole& console) {
        QTreeWidgetItem* session = nullptr;
        ASSERT_TRUE(ProcessEventsUntil([&] {
            for (int i = 0; console.sessionsItem && i < console.sessionsItem->childCount(); ++i) {
                ResultWidget* record = ResultView::RecordOf(console.sessionsItem->child(i));
                auto* page = record ? dynamic_cast<InfoViewSession*>(record->page) : nullptr;
                if (page && page->Details() && page->Details()->station_id == 2)
                    session = console.sessionsItem->child(i);
            }
            return session != nullptr;
        }));
        console.tree->setCurrentItem(session);
        ASSERT_TRUE(console.stopAction->isVisible());
        ASSERT_TRUE(console.stopAction->isEnabled());

        ScriptedPrompt prompt;
        std::size_t from = LogLines();
        prompt.answers = {QMessageBox::No};
        console.stopAction->trigger();
        ASSERT_EQ(prompt.boxes.size(), 1u);
        EXPECT_EQ(prompt.boxes[0].text, "Do you want to stop selected session?");
        EXPECT_TRUE(SessionCalls(from).isEmpty());

        prompt.answers = {QMessageBox::Yes};
        console.stopAction->trigger();
        EXPECT_EQ(SessionCalls(from), QStringList{"CloseSession 02000000"});
    });
}

// A picture of the Q-Series node's menu for a reviewer, grabbed while it
// is shown; the texts are read off the grabbed menu itself.
TEST_F(QSeriesNodes, QSeriesMenuPicture) {
    // The picture lands beside the test program, outside the sandbox.
    const QString folder = QString::fromStdString(std::filesystem::current_path().string()) + "/";
    OnConsole([&](HvConsole& console) {
        console.show();
        QImage picture;
        QStringList texts;
        QTimer grabber;
        grabber.setInterval(10);
        QObject::connect(&grabber, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) return;
            grabber.stop();
            picture = GrabToPng(*menu, folder + "hv_console_qseries_menu");
            for (QAction* action : menu->actions()) texts << action->text();
            menu->close();
        });
        grabber.start();
        console.ShowTreeContextMenu(&console, console.qSeriesItem, console.mapToGlobal(QPoint(40, 40)));
        ASSERT_FALSE(picture.isNull());
        EXPECT_GT(picture.width(), 40);
        EXPECT_GT(picture.height(), 40);
        EXPECT_GT(ColourCount(picture, picture.rect()), 2);
        EXPECT_EQ(texts, (QStringList{"Start All Sessions...", "Stop All Sessions...", "Show Stations"}));
    });
    EXPECT_TRUE(std::filesystem::exists(folder.toStdString() + "hv_console_qseries_menu.png"));
}

}  // namespace
