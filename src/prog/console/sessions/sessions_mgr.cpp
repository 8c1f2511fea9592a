#include "console/sessions/sessions_mgr.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QTreeWidget>

#include <cstring>
#include <span>

#include "clientlib/qt/locator.h"
#include "console/core/console_prompt.h"
#include "console/core/console_routines.h"
#include "console/core/hv_custom_event.h"
#include "console/core/result_view.h"
#include "console/devices/device_list_view.h"
#include "console/sessions/info_view_session.h"
#include "console/sessions/session_details.h"
#include "console/sessions/session_disconnect.h"
#include "console/sessions/session_entry.h"
#include "console/sessions/session_item.h"
#include "hvapi/station_api.h"
#include "records/record_list_reader.h"
#include "records/station_records.h"

namespace {

// Result-pane tags of the device lists that show each device's session.
constexpr int kPSeriesListTag = 8;
constexpr int kZSeriesListTag = 13;
constexpr unsigned long kWorkerWaitMs = 1000;

}  // namespace

SessionsMgr::SessionsMgr(IScreenViewBoxes* boxes) : screen_views_(boxes) {
    locked_list_init(&table_);
    SetTitle(tr("Sessions"));
    tree_->setHeaderLabels({tr("Session"), tr("User Name"), tr("Device Name"), tr("Session Status"), tr("CPU")});
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setSortingEnabled(false);
    QHeaderView* header = tree_->header();
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    header->setSortIndicator(header->sortIndicatorSection(), Qt::AscendingOrder);
    tree_->setColumnHidden(kSessionColumnCpu, true);
    connect(header, &QHeaderView::sectionClicked, this, &SessionsMgr::CustomSortByColumn);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, &SessionsMgr::OnHeaderContextMenu);
    connect(&cpu_load_, &CpuLoadBySessionsThread::DisplayCpuLoad, this, &SessionsMgr::DisplayCpuLoad,
            Qt::QueuedConnection);
    cpu_load_.start(QThread::InheritPriority);
}

SessionsMgr::~SessionsMgr() {
    if (locator_) locator_->Release();
    cpu_load_.run_flag = false;
    cpu_load_.wait(kWorkerWaitMs);
    // Rows, nodes and pages belong to their widgets; only the entries go here.
    locked_list_lock(&table_);
    while (auto* entry = static_cast<SessionEntry*>(locked_list_pop(&table_))) delete entry;
    locked_list_unlock(&table_);
    locked_list_destroy(&table_);
}

void SessionsMgr::Setup(Locator* locator, ResultView* pane, QTreeWidgetItem* node) {
    if (locator) locator->AddRef();
    if (locator_) locator_->Release();
    locator_ = locator;
    pane_ = pane;
    sessions_node_ = node;
}

void SessionsMgr::SetStationClient(IHvStationApi* client, const ApiResult* status) {
    client_ = client;
    client_status_ = status;
}

void SessionsMgr::SetDisconnector(std::unique_ptr<ISessionDisconnector> disconnector) {
    disconnector_ = std::move(disconnector);
}

ISessionDisconnector& SessionsMgr::Disconnector() {
    if (!disconnector_) disconnector_ = MakeBusSessionDisconnector();
    return *disconnector_;
}

bool SessionsMgr::IsConnected() const { return client_ && client_status_ && *client_status_ >= 0; }

SessionsMgr::CommandScope::CommandScope(SessionsMgr& page) : page_(page) { ++page_.commands_open_; }

SessionsMgr::CommandScope::~CommandScope() {
    if (--page_.commands_open_ == 0 && page_.refresh_pending_) {
        page_.refresh_pending_ = false;
        page_.RefreshSessions();
    }
}

void SessionsMgr::RefreshSessions() {
    // A command in a box may hold details and entries it collected.
    if (commands_open_ > 0) {
        refresh_pending_ = true;
        return;
    }
    ReadSessions();
}

std::int32_t SessionsMgr::DisplayOf(std::uint32_t station_id) {
    std::array<std::uint8_t, kStationInformationSize> bytes{};
    std::uint32_t station = station_id;
    if (client_->GetStationInformation(&station, bytes.data()) < 0) return kNoDisplay;
    StationInformationRecord info;
    std::memcpy(&info, bytes.data(), sizeof info);
    return info.display >= 0 ? info.display : kNoDisplay;
}

void SessionsMgr::ReadSessions() {
    if (!IsConnected()) return;
    ByteBuffer list;
    std::uint32_t count = 0;
    if (client_->GetSessionList(&list, &count) < 0) return;
    const std::vector<StationSessionRecord> sessions = read_station_session_list(list.Units(), count);
    FreeByteBuffer(list);

    locked_list_lock(&table_);
    LockedListNode* cursor = table_.head;
    while (auto* entry = static_cast<SessionEntry*>(locked_list_next(&cursor))) entry->stale = true;
    locked_list_unlock(&table_);

    for (const StationSessionRecord& session : sessions) {
        std::uint32_t station = session.station_id;
        TerminalInformationRecord terminal{};
        if (client_->GetTerminalInformation(&station, &terminal) < 0) continue;
        const std::int32_t display = DisplayOf(session.station_id);
        if (SessionEntry* entry = FindEntryByStation(session.station_id)) {
            FillSessionDetails(*entry->details, session, terminal, display, locator_);
            entry->stale = false;
            entry->Update();
            const SessionDetails& details = *entry->details;
            if (!details.user_name.isEmpty())
                screen_views_.SetUser(details.station_id, details.display_number, details.user_name);
        } else {
            auto* details = new SessionDetails;
            FillSessionDetails(*details, session, terminal, display, locator_);
            AddSession(details);
            details->Release();
        }
    }

    locked_list_lock(&table_);
    cursor = table_.head;
    while (LockedListNode* node = cursor) {
        auto* entry = static_cast<SessionEntry*>(locked_list_next(&cursor));
        if (!entry->stale) continue;
        locked_list_remove_unlocked(&table_, node);
        RemoveEntry(entry);
    }
    locked_list_unlock(&table_);

    if (sessions_node_) sessions_node_->sortChildren(0, Qt::AscendingOrder);
    tree_->sortItems(kSessionColumnName, Qt::AscendingOrder);
    for (int column = 0; column < tree_->columnCount(); ++column) tree_->resizeColumnToContents(column);
    PostSessionsChanged();
}

void SessionsMgr::AddSession(SessionDetails* details) {
    if (!details || !pane_ || !sessions_node_) return;
    if (details->kind < static_cast<std::uint32_t>(SessionKind::kNetwork) ||
        details->kind > static_cast<std::uint32_t>(SessionKind::kUsbBox))
        return;
    auto* entry = new SessionEntry(details);
    entry->row = new SessionItem(tree_, details);
    entry->node = new QTreeWidgetItem(sessions_node_, static_cast<int>(entry->node_type));
    entry->node->setText(0, details->name);
    entry->node->setIcon(0, QIcon(SessionNodeIcon(*details)));

    auto* page = new InfoViewSession;
    page->setParent(pane_);
    ResultWidget* result = pane_->AddPage(page, static_cast<int>(entry->node_type));
    result->item = entry->node;
    result->data = page;
    ResultView::SetRecordOf(entry->node, result);
    pane_->RelayoutPage(result);
    page->SetSession(details, this, entry->node);

    entry->result_widget = result;
    entry->page = page;
    locked_list_append(&table_, entry);
}

void SessionsMgr::RemoveEntry(SessionEntry* entry) {
    if (!visible_ && pane_ && pane_->Current() == entry->result_widget && sessions_node_ &&
        sessions_node_->treeWidget())
        sessions_node_->treeWidget()->setCurrentItem(sessions_node_);
    delete entry->row;
    // The page and node go when control is back in the event loop.
    if (pane_ && entry->result_widget) pane_->RemovePage(entry->result_widget);
    screen_views_.Stop(entry->station_id);
    delete entry;
}

SessionEntry* SessionsMgr::FindEntry(const std::function<bool(const SessionEntry&)>& match) {
    SessionEntry* found = nullptr;
    locked_list_lock(&table_);
    LockedListNode* cursor = table_.head;
    while (auto* entry = static_cast<SessionEntry*>(locked_list_next(&cursor)))
        if (match(*entry)) {
            found = entry;
            break;
        }
    locked_list_unlock(&table_);
    return found;
}

SessionEntry* SessionsMgr::FindEntryByNodeType(std::uint32_t type) {
    return FindEntry([type](const SessionEntry& entry) { return entry.node_type == type; });
}

SessionEntry* SessionsMgr::FindEntryByStation(std::uint32_t station) {
    return FindEntry([station](const SessionEntry& entry) { return entry.station_id == station; });
}

bool SessionsMgr::IsSessionRunning(const QTreeWidgetItem* node) const {
    if (!node) return false;
    SessionEntry* entry = const_cast<SessionsMgr*>(this)->FindEntryByNodeType(static_cast<std::uint32_t>(node->type()));
    return entry && entry->details->active;
}

void SessionsMgr::PostSessionsChanged() {
    if (!pane_) return;
    for (int tag : {kPSeriesListTag, kZSeriesListTag}) {
        ResultWidget* result = pane_->FindPage(tag);
        if (!result || !result->page) continue;
        if (auto* list = dynamic_cast<DeviceListView*>(result->page)) list->SetSessionReader(ReadSessionEntry);
        QCoreApplication::postEvent(result->page,
                                    new HvCustomEvent(CommandEventType(ConsoleCommand::kSessionTable), &table_));
    }
}

SessionDetails* SessionsMgr::CurrentDetails() const {
    auto* row = dynamic_cast<SessionItem*>(tree_->currentItem());
    return row ? row->Details() : nullptr;
}

void SessionsMgr::customEvent(QEvent* event) {
    switch (static_cast<int>(event->type()) - kCommandEventBase) {
    case static_cast<int>(ConsoleCommand::kPageShown):
        tree_->sortItems(tree_->sortColumn(), tree_->header()->sortIndicatorOrder());
        visible_ = true;
        break;
    case static_cast<int>(ConsoleCommand::kPageHidden): visible_ = false; break;
    case static_cast<int>(ConsoleCommand::kRefresh): RefreshSessions(); break;
    case static_cast<int>(ConsoleCommand::kStartSession):
        if (SessionDetails* details = CurrentDetails()) StartSession(details);
        break;
    case static_cast<int>(ConsoleCommand::kChangeResolution):
        if (SessionDetails* details = CurrentDetails()) ChangeResolution(details);
        break;
    case static_cast<int>(ConsoleCommand::kSendMessage):
        if (SessionDetails* details = CurrentDetails()) SendMessage(details);
        break;
    default: break;
    }
}

void SessionsMgr::NotifySlot() { RefreshSessions(); }

void SessionsMgr::OnContextMenu(const QPoint& pos) {
    auto* row = dynamic_cast<SessionItem*>(tree_->itemAt(pos));
    if (!row) return;
    // The menu's loop may refresh the table: the details stay ours meanwhile.
    SessionDetailsRef details(row->Details());
    CommandScope scope(*this);
    QMenu menu(this);
    QAction* stop = menu.addAction(tr("Stop Session..."));
    if (menu.exec(QCursor::pos()) == stop) StopSession(details.get(), true);
}

void SessionsMgr::DoubleClicked(QTreeWidgetItem*, int) {}

void SessionsMgr::CustomSortByColumn(int column) { tree_->sortItems(column, tree_->header()->sortIndicatorOrder()); }

void SessionsMgr::OnHeaderContextMenu(const QPoint& pos) {
    QString text;
    if (cpu_load_.show_load) {
        text = tr("Hide CPU Load");
    } else if (!cpu_load_.isRunning()) {
        ConsoleBox::Warning(nullptr, tr("Failed to get CPU load counters."));
        return;
    } else {
        text = tr("Show CPU Load");
    }
    QMenu menu(this);
    QAction* action = menu.addAction(text);
    Q_UNUSED(pos);
    if (menu.exec(QCursor::pos()) != action) return;
    cpu_load_.show_load = !cpu_load_.show_load;
    tree_->setColumnHidden(kSessionColumnCpu, !cpu_load_.show_load);
    for (int column = 0; column < tree_->columnCount(); ++column) tree_->resizeColumnToContents(column);
}

void SessionsMgr::DisplayCpuLoad(const QByteArray& load) {
    if (load.size() != kCpuLoadSize) return;
    locked_list_lock(&table_);
    LockedListNode* cursor = table_.head;
    while (auto* entry = static_cast<SessionEntry*>(locked_list_next(&cursor))) {
        const std::uint32_t session = entry->details->session_number;
        if (session > 255 || !entry->row) continue;
        const auto value = static_cast<std::uint8_t>(load[static_cast<int>(session)]);
        entry->row->setText(kSessionColumnCpu, value == kNoCpuLoad ? QString() : QString::asprintf("%02d", value));
    }
    locked_list_unlock(&table_);
}
