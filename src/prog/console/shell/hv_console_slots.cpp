// The main window's tool-bar commands, the tree's notices and the tool-bar
// rule.
#include "console/core/console_prompt.h"
#include "console/core/console_routines.h"
#include "console/core/hv_custom_event.h"
#include "console/core/result_view.h"
#include "console/devices/device_list_view.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/z_series_device_list_view.h"
#include "console/info/info_view.h"
#include "console/sessions/info_view_session.h"
#include "console/sessions/session_details.h"
#include "console/sessions/sessions_mgr.h"
#include "console/shell/hv_console.h"

#include <QAction>
#include <QTreeWidget>

namespace {

constexpr const char* kSupportPage = "https://www.halvermoot.example/support";

// Both ends are included, so a range of 0x10000 types is given as first and first + 0xFFFF.
bool InRange(int type, int first, int last) { return type >= first && type <= last; }

}  // namespace

// The tool-bar slots do no work themselves: the code goes to the page currently shown, which
// decides what to do with it.
void HvConsole::SendCommand(int code) {
    if (resultView) resultView->SendCommandToCurrent(code);
}

void HvConsole::OnRefreshTriggered() {
    if (!tree || !tree->currentItem()) return;
    SendCommand(static_cast<int>(ConsoleCommand::kRefresh));
}

void HvConsole::OnSendMessageTriggered() { SendCommand(static_cast<int>(ConsoleCommand::kSendMessage)); }

void HvConsole::OnScreenViewTriggered() { SendCommand(static_cast<int>(ConsoleCommand::kScreenView)); }

void HvConsole::OnDisconnectSessionTriggered() { SendCommand(static_cast<int>(ConsoleCommand::kDisconnect)); }

void HvConsole::OnStartSessionTriggered() { SendCommand(static_cast<int>(ConsoleCommand::kStartSession)); }

void HvConsole::OnChangeResolutionTriggered() { SendCommand(static_cast<int>(ConsoleCommand::kChangeResolution)); }

void HvConsole::OnHelpTriggered() { OpenUrl(QString::fromLatin1(kSupportPage)); }

// Without the Q-series the current page handles the command. With it, the window finds the station
// id, closes the session and rebuilds the station nodes itself.
void HvConsole::OnStopSessionTriggered() {
    if (!qSeries) {
        SendCommand(static_cast<int>(ConsoleCommand::kStopSession));
        return;
    }
    ResultWidget* current = resultView ? resultView->Current() : nullptr;
    if (!current) return;
    if (ConsoleBox::Question(this, tr("Do you want to stop selected session?"), QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes) != QMessageBox::Yes)
        return;
    if (!current->data || !current->item) return;
    // The button shows on session nodes; a station node stops its own.
    const int type = current->item->type();
    // The id is copied out before the rebuild below, because ClearQSeriesNodes can delete the very
    // node and page it was read from.
    std::uint32_t station = 0;
    if (InRange(type, kNodeQSeriesStation, kNodeQSeriesStation + 0xFFFF)) {
        station = static_cast<std::uint32_t>(type - kNodeQSeriesStation);
    } else if (auto* page = dynamic_cast<InfoViewSession*>(current->page); page && page->Details()) {
        station = page->Details()->station_id;
    } else {
        return;
    }
    stationClient.CloseSession(&station);
    ClearQSeriesNodes();
    BuildQSeriesStationNodes(showStations);
    OnRefreshTriggered();
    // Asks the tree again instead of using `current`, whose item may have been deleted by the
    // rebuild.
    UpdateToolbarActions(tree->currentItem());
}

// Matches the two-argument form of the tree's signal; the previous item is not needed.
void HvConsole::OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentItemChanged(current); }

// Brings the target page up to date first and switches to it last, so the page appears with its
// new content. A null item leaves the page and the tool bar unchanged.
void HvConsole::OnCurrentItemChanged(QTreeWidgetItem* current) {
    if (!current) return;
    const int type = current->type();
    if (InRange(type, kNodeQSeriesStation, kNodeQSeriesStation + 0xFFFF)) {
        if (ResultWidget* record = ResultView::RecordOf(current); record && record->page)
            if (auto* page = qobject_cast<InfoView*>(record->page))
                page->RefreshStationInfo(static_cast<std::uint32_t>(type - kNodeQSeriesStation), stationClient);
    } else if (InRange(type, kNodePSeriesGroup, kNodePSeriesGroup + 0xFFFFF)) {
        if (pSeriesList) {
            // The group is looked up by the node's text, so that text must stay equal to the name
            // kept in the settings.
            pSeriesList->UpdateHeader(settings.FindDeviceGroup(current->text(0)));
            pSeriesList->ResizeColumns();
        }
    } else if (InRange(type, kNodeZSeriesGroup, kNodeZSeriesGroup + 0xFFFFF)) {
        if (zSeriesList) {
            zSeriesList->UpdateHeader(settings.FindZSeriesDeviceGroup(current->text(0)));
            zSeriesList->ResizeColumns();
        }
    } else if (type == kNodePSeries && pSeriesList) {
        // The series node stands for no particular group, hence the null argument. The same list
        // widget serves this node and the group nodes, so its header is set on each change.
        pSeriesList->UpdateHeader(nullptr);
        pSeriesList->ResizeColumns();
    } else if (type == kNodeZSeries && zSeriesList) {
        zSeriesList->UpdateHeader(nullptr);
        zSeriesList->ResizeColumns();
    }
    resultView->SwitchPage(current);
    UpdateToolbarActions(current);
}

// Starts from a fixed state, with just Refresh visible and Start and Stop enabled, so nothing from
// the previously selected node carries over. Nodes outside the session range stop there.
void HvConsole::UpdateToolbarActions(QTreeWidgetItem* item) {
    refreshAction->setVisible(true);
    for (QAction* action : {sendMessageAction, viewAction, disconnectAction, stopAction, startAction, resolutionAction})
        action->setVisible(false);
    startAction->setEnabled(true);
    stopAction->setEnabled(true);
    if (!item || !InRange(item->type(), kNodeSessionFirst, kNodeSessionLast)) return;
    stopAction->setVisible(true);
    viewAction->setVisible(pSeries);
    if (qSeries) {
        startAction->setVisible(true);
        // With no sessions page the session counts as not running, so Start is enabled and Stop is
        // not.
        const bool running = sessionsPage && sessionsPage->IsSessionRunning(item);
        startAction->setEnabled(!running);
        stopAction->setEnabled(running);
    }
}

void HvConsole::OnItemDoubleClicked(QTreeWidgetItem* item, int) {
    if (!item) return;
    if (InRange(item->type(), kNodePSeriesGroup, kNodePSeriesGroup + 0xFFFFF)) {
        ModifyPSeriesGroup(item);
    } else if (InRange(item->type(), kNodeZSeriesGroup, kNodeZSeriesGroup + 0xFFFFF)) {
        ModifyZSeriesGroup(item);
    }
}

// The check mark is set from autoRefresh each time the menu is about to open, so it shows the
// current state however that was changed.
void HvConsole::OnMenuBarViewAboutToShowTriggered() {
    if (autoRefreshAction) autoRefreshAction->setChecked(autoRefresh);
}

void HvConsole::OnAdminPassword() {
    // A callable set from elsewhere; while it is empty the command does nothing.
    if (setAdminPassword) setAdminPassword(this);
}

void HvConsole::OnCustomContextMenuRequested(QPoint pos) {
    // The menu is for the current item, and `pos` only decides where it opens. The position is
    // relative to the viewport, so the viewport must do the mapping.
    ShowTreeContextMenu(this, tree->currentItem(), tree->viewport()->mapToGlobal(pos));
}
