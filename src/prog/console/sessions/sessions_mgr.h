// The "Sessions" page: one row per session of the daemon's session list,
// one child node and information page per session under "Sessions", and
// the session commands. Everything runs on the GUI thread.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>

#include "console/core/list_view_tree.h"
#include "console/sessions/screen_view_mgr.h"
#include "console/sessions/session_cpu_load.h"
#include "hvapi/api_result.h"
#include "sys/locked_list.h"

class IHvStationApi;
class ISessionDisconnector;
class Locator;
class ResultView;
class SessionDetails;
struct SessionEntry;
struct StationSessionRecord;

class SessionsMgr : public ListViewTree {
    Q_OBJECT

public:
    // A null `boxes` lets the screen views show real message boxes.
    explicit SessionsMgr(IScreenViewBoxes* boxes = nullptr);
    ~SessionsMgr() override;

    // Takes a reference on `locator`; `node` is the page's own tree node.
    void Setup(Locator* locator, ResultView* pane, QTreeWidgetItem* node);
    // The main window's station client and its status (connected when 0
    // or more); both outlive the page.
    void SetStationClient(IHvStationApi* client, const ApiResult* status);
    // Who ends a network session's link; the daemon's terminal service
    // when none is given.
    void SetDisconnector(std::unique_ptr<ISessionDisconnector> disconnector);

    // Re-reads the session list from the daemon. While a command waits in a
    // box, the refresh runs once after the box has closed.
    void RefreshSessions();
    // Whether the session of a session node runs.
    bool IsSessionRunning(const QTreeWidgetItem* node) const;

    ApiResult StartSession(SessionDetails* details);
    ApiResult StopSession(SessionDetails* details, bool ask);
    // Stops the running sessions of PCI card `card` (from 0) after asking.
    ApiResult StopStation(std::uint32_t card);
    // The number of sessions of the card it started.
    int StartStation(std::uint32_t card, bool restart);
    ApiResult ChangeResolution(SessionDetails* details);
    ApiResult SendMessage(SessionDetails* details);
    // After the question, sends the request and returns 0 without waiting
    // for the daemon; DisconnectFinished tells its answer.
    ApiResult DisconnectSession(SessionDetails* details);
    void StartScreenView(SessionDetails* details);

    SessionEntry* FindEntryByNodeType(std::uint32_t type);
    SessionEntry* FindEntryByStation(std::uint32_t station);
    // Posts the session table to the P-series and Z-series device lists (1125).
    void PostSessionsChanged();

    // The session table, in the order the entries were made; read it under
    // its lock.
    LockedList* Table() { return &table_; }
    ScreenViewMgr& ScreenViews() { return screen_views_; }
    CpuLoadBySessionsThread& CpuLoadWorker() { return cpu_load_; }

signals:
    // The daemon's answer to a disconnect: 0 taken, -1 refused or unanswered.
    void DisconnectFinished(std::uint32_t station, ApiResult result);

public slots:
    void OnHeaderContextMenu(const QPoint& pos);
    void OnContextMenu(const QPoint& pos) override;
    void DoubleClicked(QTreeWidgetItem* item, int column) override;
    // The station service's change notice.
    void NotifySlot();
    void CustomSortByColumn(int column);
    void DisplayCpuLoad(const QByteArray& load);

protected:
    void customEvent(QEvent* event) override;

private:
    // Keeps refreshes out while a command waits in a box; the last one out
    // runs a refresh that came meanwhile.
    class CommandScope {
    public:
        explicit CommandScope(SessionsMgr& page);
        ~CommandScope();
        CommandScope(const CommandScope&) = delete;
        CommandScope& operator=(const CommandScope&) = delete;

    private:
        SessionsMgr& page_;
    };

    bool IsConnected() const;
    // The first entry of the table that `match` accepts, or null.
    SessionEntry* FindEntry(const std::function<bool(const SessionEntry&)>& match);
    void ReadSessions();
    // The display number the daemon reports for the station, or kNoDisplay.
    std::int32_t DisplayOf(std::uint32_t station_id);
    void AddSession(SessionDetails* details);
    void RemoveEntry(SessionEntry* entry);
    SessionDetails* CurrentDetails() const;
    ISessionDisconnector& Disconnector();
    void OnDisconnected(std::uint32_t station, ApiResult result);

    Locator* locator_ = nullptr;
    QTreeWidgetItem* sessions_node_ = nullptr;
    ResultView* pane_ = nullptr;
    ScreenViewMgr screen_views_;
    CpuLoadBySessionsThread cpu_load_;
    bool visible_ = false;
    LockedList table_;

    IHvStationApi* client_ = nullptr;
    const ApiResult* client_status_ = nullptr;
    std::unique_ptr<ISessionDisconnector> disconnector_;
    int commands_open_ = 0;
    bool refresh_pending_ = false;
};
