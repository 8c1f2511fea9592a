// The Q-series terminal (PCI card) and station nodes under the Q-Series
// node, their menus and the session commands sent to their stations.
#include "console/core/console_prompt.h"
#include "console/core/console_routines.h"
#include "console/core/result_view.h"
#include "console/info/info_view_station.h"
#include "console/info/info_view_terminal.h"
#include "console/q_series/q_series_card_settings.h"
#include "console/q_series/q_series_list_view.h"
#include "console/q_series/q_series_station_settings.h"
#include "console/sessions/sessions_mgr.h"
#include "console/shell/hv_console.h"

#include "records/record_list_reader.h"
#include "records/station_records.h"

#include <QAction>
#include <QMenu>
#include <QThread>
#include <QTreeWidget>

#include <array>
#include <cstring>
#include <memory>

namespace {

// Free functions here translate in the HvConsole context, so their texts are looked up together
// with those of the class's own methods.
QString Tr(const char* text) { return HvConsole::tr(text); }

// Milliseconds to wait between a session command and reading the stations again. The wait is a
// sleep on the calling thread, so the window does not repaint meanwhile.
constexpr int kSessionSettleMs = 600;
// A station whose display field holds this value counts as free; any other value counts as a
// session.
constexpr std::int32_t kNoSession = -1;
// Station ids are added to kNodeQSeriesStation to form node types, and the range checks on those
// types end at the same 0xFFFF.
constexpr std::uint32_t kMaxStationId = 0xFFFF;

// A terminal as the station service takes it: the id, then three zero words.
using TerminalId = std::array<std::uint32_t, 4>;

// Callers pass the card_number of a list record here, not the record's position in the list.
TerminalId TerminalOf(std::uint32_t first_word) { return {first_word, 0, 0, 0}; }

// Finds the id of the station at position `number`, counted from 0, on the terminal. A negative
// status gives an empty result, which callers treat as "skip this one". The array is taken by
// value, so the call gets a pointer to a private copy.
std::optional<std::uint32_t> StationOf(IHvStationApi& client, TerminalId terminal, std::uint32_t number) {
    std::int32_t station = 0;
    if (client.GetStationForTerminal(terminal.data(), static_cast<std::int32_t>(number), &station) < 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(station);
}

// The station's information, copied out of what the daemon sent.
std::optional<StationInformationRecord> InformationOf(IHvStationApi& client, std::uint32_t station) {
    std::array<std::uint8_t, kStationInformationSize> bytes{};
    if (client.GetStationInformation(&station, bytes.data()) < 0) return std::nullopt;
    StationInformationRecord info;
    // Copying the bytes instead of casting the buffer avoids alignment trouble. It reads sizeof
    // info bytes, so kStationInformationSize must never be smaller than the record.
    std::memcpy(&info, bytes.data(), sizeof info);
    return info;
}

// The records of the system service's terminal list, each with its number
// in the list (from 1); none when the call failed.
struct NumberedTerminal {
    // Counts all listed records, not just PCI cards. If records 1 and 3 are cards and 2 is not,
    // the tree shows [1] and [3].
    int number;
    TerminalInformationRecord record;
};
// Card nodes are numbered within the terminal type range.
constexpr int kMaxTerminalNumber = 0x10000;
// An empty optional means the call failed, while an empty vector means the service listed nothing;
// BuildQSeriesStationNodes keeps the old cards in the first case and clears them in the second.
std::optional<std::vector<NumberedTerminal>> TerminalList(IHvSystemApi& client) {
    ByteBuffer list;
    std::uint32_t count = 0;
    if (client.GetTerminalList(&list, &count) < 0) {
        FreeByteBuffer(list);
        return std::nullopt;
    }
    // The records are copied into the vector before the buffer they came from is released, so
    // nothing returned points into it.
    const std::vector<TerminalInformationRecord> records = read_terminal_information_list(list.Units(), count);
    FreeByteBuffer(list);
    std::vector<NumberedTerminal> terminals;
    // The cap keeps number - 1, the offset of a card's node type, at 0xFFFF or below.
    for (std::size_t i = 0; i < records.size() && i < kMaxTerminalNumber; ++i)
        terminals.push_back({static_cast<int>(i) + 1, records[i]});
    return terminals;
}

// Free stations have no started or running session; busy ones have one.
struct StationCounts {
    int free = 0;
    int busy = 0;
};

// Adds to `counts` without resetting it, so a caller can sum over several cards. A station that
// cannot be found or read goes into neither count, and free + busy may be less than `count`.
void CountStations(IHvStationApi& client, std::uint32_t terminal, std::uint32_t count, StationCounts& counts) {
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::optional<std::uint32_t> station = StationOf(client, TerminalOf(terminal), n);
        if (!station) continue;
        const std::optional<StationInformationRecord> info = InformationOf(client, *station);
        if (!info) continue;
        (info->display == kNoSession ? counts.free : counts.busy)++;
    }
}

// The session entries of a card or of all cards, enabled by the counts.
void AddSessionEntries(QMenu& menu, HvConsole::TreeMenuActions& actions, const StationCounts& counts,
                       std::function<void()> start, std::function<void()> stop) {
    QAction* start_entry = menu.addAction(Tr("Start All Sessions..."));
    // An entry is disabled only when there is certainly nothing for it to do. With 0 free and 3
    // busy, Start is off; with 2 free and 0 busy, Stop is off; with 0 and 0, as after failed
    // queries, both stay on.
    start_entry->setEnabled(!(counts.free == 0 && counts.busy > 0));
    actions.emplace_back(start_entry, std::move(start));
    QAction* stop_entry = menu.addAction(Tr("Stop All Sessions..."));
    stop_entry->setEnabled(!(counts.busy == 0 && counts.free > 0));
    actions.emplace_back(stop_entry, std::move(stop));
}

bool AskYes(QWidget* parent, const QString& text) {
    return ConsoleBox::Question(parent, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

// Reads back the card number that BuildQSeriesStationNodes stored in column 1 of the card's node.
std::uint32_t TerminalOfNode(const QTreeWidgetItem* node) { return node->data(1, Qt::UserRole).toUInt(); }

// Takes the nodes under `node` out, children first, with their pages.
void RemoveChildNodes(ResultView& view, QTreeWidgetItem* node) {
    // Both branches below must take the child out of `node`, or the count would never reach 0. For
    // nodes with a page this relies on RemovePage removing the tree item too.
    while (node->childCount() > 0) {
        QTreeWidgetItem* child = node->child(node->childCount() - 1);
        RemoveChildNodes(view, child);
        if (ResultWidget* record = ResultView::RecordOf(child)) {
            view.RemovePage(record);
        } else {
            // takeChild only detaches the item and hands over ownership, so it has to be deleted
            // here.
            delete node->takeChild(node->childCount() - 1);
        }
    }
}

}  // namespace

// Adds nodes without removing old ones, so a rebuild must call ClearQSeriesNodes first or cards
// would appear twice. With show_stations false the card nodes are still made, but stay without
// children.
void HvConsole::BuildQSeriesStationNodes(bool show_stations) {
    if (!qSeriesItem || systemStatus < 0 || stationStatus < 0) return;
    const std::optional<std::vector<NumberedTerminal>> terminals = TerminalList(systemClient);
    if (!terminals) return;
    if (qSeriesPage) qSeriesPage->ClearCards();
    for (const NumberedTerminal& card : *terminals) {
        if (card.record.terminal_kind != TERMINAL_KIND_PCI_CARD) continue;
        const QString name =
            QString::fromStdU16String(read_utf16_text({card.record.model_text, sizeof card.record.model_text}));
        auto* terminal_page = new InfoViewTerminal;
        // The node type is zero-based while the shown number is one-based: card 1 gets
        // kNodeQSeriesTerminal itself, card 3 gets kNodeQSeriesTerminal + 2.
        QTreeWidgetItem* terminal_node =
            AddNode(qSeriesItem, kNodeQSeriesTerminal + card.number - 1, QString("%1 [%2]").arg(name).arg(card.number),
                    ":/images/qseries.png", terminal_page, kNodeQSeriesTerminal + card.number - 1);
        // The menu needs the card number for its station queries, and the node type cannot supply
        // it because that carries the list position.
        terminal_node->setData(1, Qt::UserRole, card.record.card_number);
        terminal_page->FillCardInfo(card.record);
        if (qSeriesPage) qSeriesPage->AddCard(terminal_node);

        // The test runs before the decrement, so the unsigned counter cannot wrap inside the body:
        // a count of 3 visits 2, 1, 0 and a count of 0 visits nothing.
        for (std::uint32_t n = card.record.station_count; n-- > 0;) {
            const std::optional<std::uint32_t> station =
                StationOf(stationClient, TerminalOf(card.record.card_number), n);
            if (!station) continue;
            const std::optional<StationInformationRecord> info = InformationOf(stationClient, *station);
            // A station id beyond the station type range would name another node.
            if (!info || !show_stations || info->station_id_again > kMaxStationId) continue;
            // The type carries the station id itself, so the menu and the stop commands get the id
            // back by subtracting kNodeQSeriesStation.
            const int type = kNodeQSeriesStation + static_cast<int>(info->station_id_again);
            auto* station_page = new InfoViewStation;
            QTreeWidgetItem* station_node = AddNode(terminal_node, type, Tr("Station %1").arg(info->station_id_again),
                                                    ":/images/openterm.png", station_page, type);
            // The tool bar's stop command gives up on a record whose data is null, so this must be
            // set for it to work on station nodes.
            ResultView::RecordOf(station_node)->data = station_page;
            station_page->FillStationInfo(*info);
        }
        terminal_node->sortChildren(0, Qt::AscendingOrder);
    }
    resultView->Relayout();
    qSeriesItem->sortChildren(0, Qt::AscendingOrder);
    if (qSeriesPage) qSeriesPage->ShowCards();
}

// Empties the Q-Series node but keeps the node itself. Pointers to card or station nodes taken
// before this call are invalid afterwards.
void HvConsole::ClearQSeriesNodes() {
    if (qSeriesItem && resultView) RemoveChildNodes(*resultView, qSeriesItem);
}

// The order matters: the wait gives the sessions time to change state, then the old nodes go, and
// only then are the stations read again for the new ones.
void HvConsole::RebuildAfterSessionCommand() {
    QThread::msleep(kSessionSettleMs);
    ClearQSeriesNodes();
    BuildQSeriesStationNodes(showStations);
    if (sessionsPage) sessionsPage->RefreshSessions();
}

// Works on all listed terminals without looking at terminal_kind, the same set that
// FillQSeriesMenu counts for the entries.
void HvConsole::StartStopAllSessions(bool start) {
    if (const std::optional<std::vector<NumberedTerminal>> cards = TerminalList(systemClient)) {
        for (const NumberedTerminal& card : *cards) {
            for (std::uint32_t n = 0; n < card.record.station_count; ++n) {
                std::optional<std::uint32_t> station = StationOf(stationClient, TerminalOf(card.record.card_number), n);
                if (!station) continue;
                // The status is not looked at, so a station that refuses does not keep the
                // remaining ones from getting the command.
                start ? stationClient.StartSession(&*station) : stationClient.CloseSession(&*station);
            }
        }
    }
    RebuildAfterSessionCommand();
}

// `terminal` is a card number and `count` is the station count read when the menu was filled, not
// at the moment of the click.
void HvConsole::StartStopTerminalSessions(std::uint32_t terminal, std::uint32_t count, bool start) {
    for (std::uint32_t n = 0; n < count; ++n) {
        std::optional<std::uint32_t> station = StationOf(stationClient, TerminalOf(terminal), n);
        if (!station) continue;
        start ? stationClient.StartSession(&*station) : stationClient.CloseSession(&*station);
    }
    RebuildAfterSessionCommand();
}

void HvConsole::FillQSeriesMenu(QMenu& menu, TreeMenuActions& actions) {
    // Stays at 0 and 0 when either service is unavailable, which leaves both session entries
    // enabled.
    StationCounts counts;
    if (systemStatus >= 0 && stationStatus >= 0)
        if (const std::optional<std::vector<NumberedTerminal>> cards = TerminalList(systemClient))
            for (const NumberedTerminal& card : *cards)
                CountStations(stationClient, card.record.card_number, card.record.station_count, counts);
    AddSessionEntries(
        menu, actions, counts,
        [this] {
            if (AskYes(this, Tr("Do you want to start all sessions on all terminals?"))) StartStopAllSessions(true);
        },
        [this] {
            if (AskYes(this, Tr("Do you want to stop all sessions on all terminals?"))) StartStopAllSessions(false);
        });
    QAction* show = menu.addAction(Tr("Show Stations"));
    show->setCheckable(true);
    show->setChecked(showStations);
    actions.emplace_back(show, [this] {
        // The old nodes must go before the build, which would otherwise add a second set beside
        // them.
        ClearQSeriesNodes();
        showStations = !showStations;
        BuildQSeriesStationNodes(showStations);
    });
}

// Returns false before adding an entry when the station service is down or the card has no
// readable first station, so `menu` is then untouched.
bool HvConsole::FillTerminalMenu(QMenu& menu, QTreeWidgetItem* node, TreeMenuActions& actions) {
    if (stationStatus < 0) return false;
    const std::uint32_t terminal = TerminalOfNode(node);
    const std::optional<std::uint32_t> first = StationOf(stationClient, TerminalOf(terminal), 0);
    if (!first) return false;
    // GetTerminalInformation is asked by station, not by card, so the station at position 0 stands
    // in for the whole terminal. The settings dialog is filled by the same id.
    std::uint32_t first_station = *first;
    TerminalInformationRecord information{};
    // A failed query gives a count of 0; the session commands then send nothing and just rebuild
    // the tree.
    const std::uint32_t count =
        stationClient.GetTerminalInformation(&first_station, &information) >= 0 ? information.station_count : 0;
    StationCounts counts;
    CountStations(stationClient, terminal, count, counts);

    QAction* settings_entry = menu.addAction(Tr("Terminal Settings..."));
    // Captured by value because the action runs after this function's locals are gone.
    actions.emplace_back(settings_entry, [this, first_station] {
        auto dialog = std::make_unique<QSeriesCardSettings>(nullptr, &stationClient);
        dialog->FillModes(static_cast<int>(first_station));
        dialog->exec();
    });
    AddSessionEntries(
        menu, actions, counts,
        [this, terminal, count] {
            if (AskYes(this, Tr("Do you want to start all sessions on selected terminal?")))
                StartStopTerminalSessions(terminal, count, true);
        },
        [this, terminal, count] {
            if (AskYes(this, Tr("Do you want to stop all sessions on selected terminal?")))
                StartStopTerminalSessions(terminal, count, false);
        });
    return true;
}

void HvConsole::FillStationMenu(QMenu& menu, QTreeWidgetItem* node, TreeMenuActions& actions) {
    // Undoes the addition made when the node was built: type kNodeQSeriesStation + 5 is station 5.
    const std::uint32_t station = static_cast<std::uint32_t>(node->type() - kNodeQSeriesStation);
    std::optional<StationInformationRecord> info;
    if (stationStatus >= 0) info = InformationOf(stationClient, station);
    // Station information that cannot be read counts as no session, so Start is offered and Stop
    // is not.
    const bool has_session = info && info->display != kNoSession;

    QAction* settings_entry = menu.addAction(Tr("Station Settings..."));
    actions.emplace_back(settings_entry, [this, station] {
        auto dialog = std::make_unique<QSeriesStationSettings>(nullptr, &stationClient);
        dialog->Fill(static_cast<int>(station));
        dialog->exec();
    });
    QAction* start = menu.addAction(Tr("Start Session..."));
    start->setEnabled(!has_session);
    // Unlike the commands for whole terminals, this one keeps the tree nodes, so the selected
    // station node survives.
    actions.emplace_back(start, [this, station] {
        if (!AskYes(this, Tr("Do you want to start session on selected station?"))) return;
        std::uint32_t id = station;
        stationClient.StartSession(&id);
        QThread::msleep(kSessionSettleMs);
        resultView->Relayout();
        if (sessionsPage) sessionsPage->RefreshSessions();
    });
    QAction* stop = menu.addAction(Tr("Stop Session..."));
    stop->setEnabled(has_session);
    // Holds the node pointer itself, so the action must run before a rebuild of the tree deletes
    // that node.
    actions.emplace_back(stop, [this, node] { StopStationSession(node); });
}

void HvConsole::StopStationSession(QTreeWidgetItem* node) {
    if (!AskYes(this, Tr("Do you want to stop session on selected station?"))) return;
    std::uint32_t station = static_cast<std::uint32_t>(node->type() - kNodeQSeriesStation);
    // On failure the tree and the sessions page stay as they are. On success the nodes below the
    // station go, while the station node remains.
    if (stationClient.CloseSession(&station) < 0) return;
    RemoveChildNodes(*resultView, node);
    if (sessionsPage) sessionsPage->RefreshSessions();
}
