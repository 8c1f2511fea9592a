#include "console/sessions/info_view_session.h"

#include "console/core/hv_custom_event.h"
#include "console/sessions/session_details.h"
#include "console/sessions/sessions_mgr.h"

#include <QCoreApplication>

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("InfoViewSession", text); }

// Serials above this are no card numbers and are not shown.
constexpr std::uint32_t kHighestShownSerial = 9999999;

}  // namespace

InfoViewSession::InfoViewSession() : InfoView(Tr("Session Information")) {}

InfoViewSession::~InfoViewSession() {
    if (details_) details_->Release();
}

void InfoViewSession::SetSession(SessionDetails* details, SessionsMgr* sessions, QTreeWidgetItem* node) {
    if (details) details->AddRef();
    if (details_) details_->Release();
    details_ = details;
    sessions_ = sessions;
    node_ = node;
}

void InfoViewSession::Refresh() {
    ClearRows();
    FillSessionInfo();
}

void InfoViewSession::FillSessionInfo() {
    if (!details_) return;
    const SessionDetails& details = *details_;
    if (details.kind == static_cast<std::uint32_t>(SessionKind::kNetwork)) {
        AddLinkRow(Tr("Session:"), details.name);
        AddLinkRow(Tr("Device Model:"), details.model_text);
        if (!details.device_name.isEmpty()) AddLinkRow(Tr("Device Name:"), details.device_name);
        AddLinkRow(Tr("User Name:"), details.user_name);
        AddLinkRow(Tr("Session Start Time:"), details.start_time);
        AddLinkRow(Tr("Serial Number:"), details.serial_number_text);
        AddLinkRow(Tr("Firmware Version:"), details.firmware_version);
        AddLinkRow(Tr("Client IP address:"), details.client_address);
    } else {
        AddLinkRow(Tr("User Name:"), details.user_name);
        AddLinkRow(Tr("Session Status:"), details.status_text);
        AddLinkRow(Tr("Session Start Time:"), details.start_time);
        if (details.device_serial_number <= kHighestShownSerial)
            AddLinkRow(Tr("Serial Number:"), details.serial_number_text);
        AddLinkRow(Tr("Station ID:"), QString::number(details.station_id));
    }
    PlaceTable();
}

void InfoViewSession::customEvent(QEvent* event) {
    if (!sessions_) return;
    // The command may end the session and its page: the details stay
    // alive for the call.
    SessionDetailsRef details(details_);
    switch (static_cast<int>(event->type()) - kCommandEventBase) {
    case static_cast<int>(ConsoleCommand::kPageShown):
    case static_cast<int>(ConsoleCommand::kRefresh): Refresh(); break;
    case static_cast<int>(ConsoleCommand::kStartSession): sessions_->StartSession(details.get()); break;
    case static_cast<int>(ConsoleCommand::kStopSession): sessions_->StopSession(details.get(), true); break;
    case static_cast<int>(ConsoleCommand::kChangeResolution): sessions_->ChangeResolution(details.get()); break;
    case static_cast<int>(ConsoleCommand::kScreenView): sessions_->StartScreenView(details.get()); break;
    case static_cast<int>(ConsoleCommand::kSendMessage): sessions_->SendMessage(details.get()); break;
    case static_cast<int>(ConsoleCommand::kDisconnect): sessions_->DisconnectSession(details.get()); break;
    default: break;
    }
}
