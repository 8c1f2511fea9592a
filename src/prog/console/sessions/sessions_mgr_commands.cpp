// The session commands of the sessions page, also used by the session
// information page. Every command that opens a box holds a reference on each
// details it will use and keeps refreshes out until the box has closed.
#include <QApplication>
#include <QPointer>
#include <QThread>

#include <vector>

#include "console/core/console_prompt.h"
#include "console/dialogs/resolution_dlg.h"
#include "console/dialogs/send_admin_message.h"
#include "console/sessions/session_details.h"
#include "console/sessions/session_disconnect.h"
#include "console/sessions/session_entry.h"
#include "console/sessions/sessions_mgr.h"
#include "hvapi/station_api.h"

namespace {

// The most stations a PCI card has.
constexpr std::size_t kStationsPerCard = 5;

// The bits above the low four of a station number hold the card number plus one. Station 81 gives
// 81 >> 4 = 5, so it is on card 4.
bool OnCard(std::uint32_t station_id, std::uint32_t card) { return (station_id >> 4) == card + 1; }

}  // namespace

// The client gets the address of a local copy, so nothing it writes there can reach the details.
// The table is not touched here either; the entry changes with a later read of the list.
ApiResult SessionsMgr::StartSession(SessionDetails* details) {
    if (!details || !IsConnected()) return kApiFailed;
    std::uint32_t station = details->station_id;
    return client_->StartSession(&station);
}

// With `ask` false the question is skipped, as StopStation needs after asking once for the whole
// card. The reference keeps the details alive even if their entry leaves the table while the box
// is open.
ApiResult SessionsMgr::StopSession(SessionDetails* details, bool ask) {
    if (!details) return kApiFailed;
    SessionDetailsRef held(details);
    if (ask) {
        // The scope ends with this block, so a refresh held back by the box runs before the
        // session is closed. From there on only `held` is sure to keep `details` valid.
        CommandScope scope(*this);
        const QString text = tr("Before stopping a session it is important that you terminate all programs running "
                                "under this session.\n\nDo you want to stop %1?")
                                 .arg(details->name);
        if (ConsoleBox::Question(this, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
            return kApiFailed;
    }
    // Checked after the box, because the connection can drop while the question waits for its
    // answer.
    if (!IsConnected()) return kApiFailed;
    screen_views_.Stop(details->station_id);
    std::uint32_t station = details->station_id;
    return client_->CloseSession(&station);
}

// Collects the card's running sessions under the table's lock, with a reference on each, and asks
// once for all of them. With none running no box opens and the result is kApiOk, so
// ChangeResolution can go on.
ApiResult SessionsMgr::StopStation(std::uint32_t card) {
    CommandScope scope(*this);
    std::vector<SessionDetails*> collected;
    QString names;
    locked_list_lock(&table_);
    LockedListNode* cursor = table_.head;
    while (auto* entry = static_cast<SessionEntry*>(locked_list_next(&cursor))) {
        SessionDetails* details = entry->details;
        if (OnCard(details->station_id, card) && details->active && collected.size() < kStationsPerCard) {
            details->AddRef();
            collected.push_back(details);
            names += details->name + "\n";
        }
        details->state = kSessionRestartMark;
    }
    ApiResult result = kApiOk;
    if (!names.isEmpty()) {
        const QString text = tr("Before stopping a station, it is important that you exit all programs and log off "
                                "the station.\n\nAre you sure you want to stop \n%1?")
                                 .arg(names);
        if (ConsoleBox::Question(this, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes) {
            for (SessionDetails* details : collected) {
                result = StopSession(details, false);
                // The first failure ends the loop and becomes the result; sessions already closed
                // by then stay closed.
                if (result < 0) break;
            }
        } else {
            // A refusal must not look like success, or ChangeResolution would set a new mode under
            // running sessions.
            result = kApiFailed;
        }
    }
    locked_list_unlock(&table_);
    // Balances the AddRef calls made while collecting, whether the stop was confirmed, refused or
    // failed halfway.
    for (SessionDetails* details : collected) details->Release();
    return result;
}

int SessionsMgr::StartStation(std::uint32_t card, bool restart) {
    int started = 0;
    locked_list_lock(&table_);
    LockedListNode* cursor = table_.head;
    while (auto* entry = static_cast<SessionEntry*>(locked_list_next(&cursor))) {
        SessionDetails* details = entry->details;
        if (!OnCard(details->station_id, card)) continue;
        // A marked session is started without looking at `active`, which may still show the state
        // from before the stop. Clearing the state keeps a later restart from taking this branch
        // again.
        if (restart && (details->state & 0x40) != 0) {
            StartSession(details);
            details->state = 0;
            ++started;
        } else if (!details->active) {
            StartSession(details);
            ++started;
        }
    }
    locked_list_unlock(&table_);
    return started;
}

// Reads the current mode, lets the user choose another, stops the card's sessions, sets the mode
// and starts the card again. The scope spans all of it, so no refresh changes the table between
// the stop and the restart.
ApiResult SessionsMgr::ChangeResolution(SessionDetails* details) {
    if (!details || !IsConnected()) return kApiFailed;
    SessionDetailsRef held(details);
    CommandScope scope(*this);
    std::uint32_t station = details->station_id;
    std::int32_t mode = 0;
    if (const ApiResult result = client_->GetCurrentResolution(&station, &mode); result != 0) return result;

    int choice = 0;
    {
        // The inner block destroys the dialog before StopStation opens its question.
        ResolutionDlg dialog(this);
        dialog.FillModes(mode, details->station_id);
        choice = dialog.exec();
    }
    // The inverse of OnCard: station 35 gives 35 >> 4 = 2, so card 1.
    const std::uint32_t card = (details->station_id >> 4) - 1;
    if (choice < ResolutionDlg::kApplyResultBase || StopStation(card) != 0) return kApiOk;
    QThread::yieldCurrentThread();
    QApplication::processEvents();
    // Dialog results from kApplyResultBase upwards carry the chosen mode, so base + 2 means index
    // 2.
    std::int32_t index = choice - ResolutionDlg::kApplyResultBase;
    station = details->station_id;
    const ApiResult result = client_->SetResolution(&station, &index);
    // Runs even when the new mode was refused, so the sessions stopped above come back; the caller
    // still gets the answer of SetResolution.
    StartStation(card, true);
    return result;
}

ApiResult SessionsMgr::SendMessage(SessionDetails* details) {
    if (!details) return kApiFailed;
    SessionDetailsRef held(details);
    CommandScope scope(*this);
    SendAdminMessage dialog(this, details->name);
    // Cancelling is no failure, so it returns kApiOk.
    if (dialog.exec() != QDialog::Accepted) return kApiOk;
    // The daemon has no way to deliver the text: it is dropped, and the
    // administrator is told so.
    QString text = dialog.GetText();
    text.fill(QChar(0));
    ConsoleBox::Information(this, tr("The message was not sent: this system cannot deliver messages to sessions."));
    return kApiFailed;
}

ApiResult SessionsMgr::DisconnectSession(SessionDetails* details) {
    if (!details) return kApiFailed;
    SessionDetailsRef held(details);
    CommandScope scope(*this);
    if (ConsoleBox::Question(this, tr("Do you want to disconnect selected session?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes ||
        !IsConnected())
        return kApiFailed;
    if (details->kind != static_cast<std::uint32_t>(SessionKind::kNetwork)) return kApiNotImplemented;
    const std::uint32_t station = details->station_id;
    // The answer can come after the page is gone. The QPointer is null by then and the answer is
    // dropped. The callback takes the station number instead of the details, so it needs no
    // reference on them.
    QPointer<SessionsMgr> page(this);
    Disconnector().Disconnect(station, [page, station](ApiResult result) {
        if (page) page->OnDisconnected(station, result);
    });
    return kApiOk;
}

// The refresh comes before the signal, so receivers find the new list, unless an open command has
// put the refresh off.
void SessionsMgr::OnDisconnected(std::uint32_t station, ApiResult result) {
    // The daemon announces no suspended session: read the list again.
    if (result >= 0) RefreshSessions();
    emit DisconnectFinished(station, result);
}

void SessionsMgr::StartScreenView(SessionDetails* details) {
    if (!details) return;
    // The daemon may learn a started session's display after its last notice.
    if (details->display_number == kNoDisplay && IsConnected())
        details->display_number = DisplayOf(details->station_id);
    // Without the daemon's display number there is no display to watch.
    if (details->display_number == kNoDisplay) return;
    screen_views_.Start(details->station_id, details->display_number, details->user_name);
}
