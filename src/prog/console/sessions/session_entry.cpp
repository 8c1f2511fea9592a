#include "console/sessions/session_entry.h"

#include <QIcon>
#include <QTreeWidgetItem>

#include <atomic>

#include "console/sessions/info_view_session.h"
#include "console/sessions/session_details.h"
#include "console/sessions/session_item.h"

std::uint32_t TakeSessionNodeType() {
    static std::atomic<std::uint32_t> next{kFirstSessionNodeType};
    return next++;
}

SessionEntry::SessionEntry(SessionDetails* details_in)
    : station_id(details_in->station_id),
      display_number(details_in->display_number),
      node_type(TakeSessionNodeType()),
      details(details_in) {
    details->AddRef();
}

SessionEntry::~SessionEntry() { details->Release(); }

const char* SessionNodeIcon(const SessionDetails& details) {
    if (!details.active) return ":/images/monitoroff.png";
    return details.user_name.isEmpty() ? ":/images/login.png" : ":/images/userinfo.png";
}

void SessionEntry::Update() {
    display_number = details->display_number;
    if (row) row->UpdateTexts();
    if (node) {
        node->setText(0, details->name);
        node->setIcon(0, QIcon(SessionNodeIcon(*details)));
    }
    if (page) page->Refresh();
}

std::optional<DeviceSession> ReadSessionEntry(const void* value) {
    const auto* entry = static_cast<const SessionEntry*>(value);
    if (!entry || !entry->details) return std::nullopt;
    const SessionDetails& details = *entry->details;
    return DeviceSession{details.device_serial_number, details.head_number, details.station_id, details.session_number,
                         details.user_name};
}
