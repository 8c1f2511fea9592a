// The sessions page against the real hvltsd in a sandbox: sessions made by
// the device test client, the daemon's Notify for real, its display numbers
// and the terminal service's disconnect.
// Before Qt: the device test client's headers use a Qt keyword as a name.
#include "device_test_client.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>
#include <QString>

#include <cstdlib>
#include <cstring>

#include "build_tree.h"
#include "console/sessions/info_view_session.h"
#include "console/sessions/screen_view_mgr.h"
#include "console_sandbox.h"
#include "console_test_app.h"
#include "dm_sandbox.h"
#include "sessions_page_host.h"
#include "station_client.h"

using namespace std::chrono_literals;

namespace hvtest {
namespace {

class RecordingBoxes final : public IScreenViewBoxes {
public:
    void Show(const ScreenViewBox& box) override { shown.push_back(box); }
    std::vector<ScreenViewBox> shown;
};

// A device of serial `serial` on the loopback that has done its handshake.
std::unique_ptr<hvdev::DeviceTestClient> ConnectDevice(const char* serial) {
    auto device = hvdev::DeviceTestClient::ConnectLoopback(kDevicePort);
    EXPECT_TRUE(device);
    if (!device) return device;
    hvdev::DeviceProfile profile;
    profile.descriptor.serial = serial;
    profile.descriptor.width = 1024;
    profile.descriptor.height = 768;
    profile.descriptor.depth = 16;
    const hvdev::HandshakeResult handshake = device->Handshake(profile);
    EXPECT_TRUE(handshake.accepted) << handshake.failure;
    return handshake.accepted ? std::move(device) : nullptr;
}

// The display manager's word at a log-in, as the PAM module gives it.
void LogIn(std::uint32_t station, const QString& user) {
    QDBusMessage call =
        QDBusMessage::createMethodCall("com.Halvermoot.TerminalServer", "/com/Halvermoot/TerminalServer",
                                       "com.Halvermoot.TerminalServer", "SessionUser");
    call.setArguments({station, user});
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
}

// The display number the daemon reports for a station, asked on its own.
std::int32_t ReportedDisplay(HvStationClient& station, std::uint32_t id) {
    std::uint8_t bytes[kStationInformationRecordSize] = {};
    if (station.GetStationInformation(&id, bytes) != 0) return kNoDisplay;
    StationInformationRecord info;
    std::memcpy(&info, bytes, sizeof info);
    return info.display;
}

// The station of the page's only session other than `except`, or 0.
std::uint32_t OtherStation(SessionsPageHost& host, std::uint32_t except) {
    std::uint32_t found = 0;
    LockedList* table = host.page->Table();
    locked_list_lock(table);
    LockedListNode* cursor = table->head;
    while (auto* entry = static_cast<SessionEntry*>(locked_list_next(&cursor)))
        if (entry->station_id != except) found = entry->station_id;
    locked_list_unlock(table);
    return found;
}

class SessionsOnDaemon : public hvdm_test::DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "test");
        WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
        hvdm_ = StartDaemon();
        // The session's user, inside the sandbox only.
        WriteFile("/etc/passwd", ReadFile("/etc/passwd") + "hvann:x:4321:4321::/tmp:/bin/sh\n");
        WriteFile("/etc/group", ReadFile("/etc/group") + "hvann:x:4321:\n");
        hvltsd_ = spawn_hvltsd(box_);
        ASSERT_TRUE(wait_for_hvltsd(box_)) << hvltsd_->Stderr();
    }

    // `work` runs in a child inside the sandbox with the page on the
    // daemon's station client, refreshed only by the daemon's Notify.
    void OnPage(const std::function<void(SessionsPageHost&, RecordingBoxes&, HvStationClient&)>& work) {
        const int status = console_test::RunWindow(box_, [&] {
            HvStationClient station;
            ASSERT_EQ(station.IsValid(), 0);
            RecordingBoxes boxes;
            SessionsPageHost host(&station, &boxes);
            ASSERT_NE(station.ConnectNotify(host.page), 0);
            work(host, boxes, station);
        });
        EXPECT_EQ(status, 0) << hvltsd_->Stderr() << DaemonLog();
    }

    // The system log of the sandbox, for a failure's message.
    std::string DaemonLog() const {
        std::string text;
        for (const SyslogRecord& record : box_.Log()) text += record.ident + ": " + record.message + "\n";
        return text;
    }

    std::optional<Process> hvdm_;
    std::optional<Process> hvltsd_;
};

TEST_F(SessionsOnDaemon, ADeviceSessionComesWithItsAddressAndDisplayAndGoesWithItsLink) {
    OnPage([](SessionsPageHost& host, RecordingBoxes& boxes, HvStationClient& station) {
        auto first = ConnectDevice("0001234");
        ASSERT_TRUE(first);
        ASSERT_TRUE(process_events_until([&] { return host.RowCount() == 1; }, 30s));
        const std::uint32_t first_id = OtherStation(host, 0);
        ASSERT_NE(first_id, 0u);
        // Ours, also after the session has gone.
        const SessionDetailsRef held(host.DetailsOf(first_id));
        SessionDetails* details = held.get();
        ASSERT_NE(details, nullptr);
        // The daemon's later notices bring the started session's time.
        EXPECT_TRUE(process_events_until([&] { return !details->start_time.isEmpty(); }, 30s));
        EXPECT_EQ(details->kind, static_cast<std::uint32_t>(SessionKind::kNetwork));
        EXPECT_EQ(details->client_address, "127.0.0.1");
        ASSERT_NE(host.RowOf(first_id), nullptr);
        EXPECT_EQ(host.RowOf(first_id)->text(kSessionColumnStatus), "127.0.0.1 " + details->start_time);
        EXPECT_EQ(host.RowOf(first_id)->text(kSessionColumnName), details->name);
        ASSERT_EQ(host.sessions_node->childCount(), 1);
        QTreeWidgetItem* node = host.sessions_node->child(0);
        const auto first_type = static_cast<std::uint32_t>(node->type());
        EXPECT_GE(first_type, kFirstSessionNodeType);
        EXPECT_EQ(node->text(0), details->name);

        // The display is hvdm's, as the daemon reports it, never station + 1.
        std::int32_t display = kNoDisplay;
        EXPECT_TRUE(
            process_events_until([&] { return (display = ReportedDisplay(station, first_id)) != kNoDisplay; }, 30s));
        EXPECT_GE(display, 100);
        EXPECT_TRUE(details->display_number == display || details->display_number == kNoDisplay)
            << details->display_number;
        // View with the console on that very display: the view manager was
        // asked for the daemon's display and refuses to watch itself.
        setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
        host.page->StartScreenView(details);
        unsetenv("DISPLAY");
        EXPECT_EQ(details->display_number, display);
        EXPECT_NE(details->display_number, static_cast<std::int32_t>(first_id + 1));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "There is no possibility to watch your own session.");
        EXPECT_FALSE(host.page->ScreenViews().IsWatching(first_id));

        // The session's page is shown when its device goes: the tree moves
        // to "Sessions" as the row, node and page go.
        host.nav.setCurrentItem(node);
        ASSERT_EQ(host.pane.Current(), ResultView::RecordOf(node));
        QPointer<InfoViewSession> page = host.page->FindEntryByStation(first_id)->page;
        first.reset();
        ASSERT_TRUE(process_events_until([&] { return host.RowCount() == 0; }, 30s));
        EXPECT_EQ(host.nav.currentItem(), host.sessions_node);
        EXPECT_EQ(host.pane.Current(), host.pane.FindPage(4));
        EXPECT_EQ(host.sessions_node->childCount(), 0);
        EXPECT_EQ(host.pane.FindPage(static_cast<int>(first_type)), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(page.isNull());

        // The next session's node type lies beyond the first one's.
        auto second = ConnectDevice("0001235");
        ASSERT_TRUE(second);
        ASSERT_TRUE(process_events_until([&] { return host.sessions_node->childCount() == 1; }, 30s));
        EXPECT_GT(static_cast<std::uint32_t>(host.sessions_node->child(0)->type()), first_type);
    });
}

// The terminal service disconnects a logged-in user's network session: its
// link ends while the session, suspended, keeps its display for a return and
// stays on the page, no longer active.
TEST_F(SessionsOnDaemon, DisconnectAnsweredYesEndsTheDevicesLink) {
    OnPage([](SessionsPageHost& host, RecordingBoxes&, HvStationClient& station) {
        auto device = ConnectDevice("0001234");
        ASSERT_TRUE(device);
        ASSERT_TRUE(process_events_until([&] { return host.RowCount() == 1; }, 30s));
        const std::uint32_t id = OtherStation(host, 0);
        // Ours, also should the session end early.
        const SessionDetailsRef held(host.DetailsOf(id));
        SessionDetails* details = held.get();
        ASSERT_NE(details, nullptr);
        // The row comes with the session's creation, before its link has
        // started it. A user logs in on the session's display, so only once
        // the daemon reports that display: a log-in before the start makes
        // the daemon refuse the link's start, and the link then ends itself.
        ASSERT_TRUE(process_events_until([&] { return ReportedDisplay(station, id) != kNoDisplay; }, 30s));
        LogIn(id, "hvann");
        ASSERT_TRUE(process_events_until(
            [&] { return host.RowOf(id) && host.RowOf(id)->text(kSessionColumnUser) == "hvann"; }, 30s));
        EXPECT_TRUE(details->active);

        ScriptedPrompt prompt;
        prompt.answers = {QMessageBox::No, QMessageBox::Yes};
        EXPECT_EQ(host.page->DisconnectSession(details), kApiFailed);
        EXPECT_FALSE(device->WaitClosed(500ms));
        EXPECT_EQ(host.page->DisconnectSession(details), kApiOk);
        ASSERT_EQ(prompt.boxes.size(), 2u);
        EXPECT_EQ(prompt.boxes[1].text, "Do you want to disconnect selected session?");
        EXPECT_TRUE(device->WaitClosed(30s));
        // Read again once the daemon has answered: it sends no notice here.
        EXPECT_TRUE(process_events_until([&] { return !details->active; }, 30s));
        // Suspended, not stopped: the user stays logged in on the display.
        EXPECT_EQ(details->user_name, "hvann");
        ASSERT_EQ(host.sessions_node->childCount(), 1);
        EXPECT_EQ(host.RowCount(), 1);
        EXPECT_EQ(host.sessions_node->child(0)->text(0), details->name);
    });
}

}  // namespace
}  // namespace hvtest
