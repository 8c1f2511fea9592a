// The sessions page's bookkeeping for one session: its row, its node under
// "Sessions", its information page and the details they show.
#pragma once

#include <cstdint>
#include <optional>

#include "console/core/device_session.h"

class InfoViewSession;
class QTreeWidgetItem;
class SessionDetails;
class SessionItem;
struct ResultWidget;

// Node types of session nodes: one counter for the whole run, never reused.
inline constexpr std::uint32_t kFirstSessionNodeType = 0x30000000;
std::uint32_t TakeSessionNodeType();

struct SessionEntry {
    // Takes a reference on `details` and the next node type.
    explicit SessionEntry(SessionDetails* details);
    ~SessionEntry();
    SessionEntry(const SessionEntry&) = delete;
    SessionEntry& operator=(const SessionEntry&) = delete;

    // Row texts, node text and icon, and the information page, from the details.
    void Update();

    std::uint32_t station_id;
    std::int32_t display_number;
    std::uint32_t node_type;
    bool stale = false;
    QTreeWidgetItem* node = nullptr;
    ResultWidget* result_widget = nullptr;
    InfoViewSession* page = nullptr;
    SessionItem* row = nullptr;
    SessionDetails* details;
};

// The node icon of a session: with a user, without, or not running.
const char* SessionNodeIcon(const SessionDetails& details);

// How the device list pages read a value of the session table (event 1125).
std::optional<DeviceSession> ReadSessionEntry(const void* value);
