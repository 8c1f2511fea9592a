// The details of one session as the sessions page fills them, for pages
// that show a session: alice's session 4 on a P610.
#pragma once

#include "console/sessions/session_details.h"

#include <cstdint>

// New details with one reference, which the caller releases.
inline SessionDetails* NewSampleSessionDetails(SessionKind kind) {
    auto* details = new SessionDetails;
    details->kind = static_cast<std::uint32_t>(kind);
    details->name = "Session 4";
    details->model_text = "P610";
    details->user_name = "alice";
    details->start_time = "17-12-2026 10:00 ";
    details->device_serial_number = 1234;
    details->serial_number_text = "1234";
    details->firmware_version = "2.10";
    details->client_address = "10.99.0.2";
    details->status_text = "Started";
    details->station_id = 0x21;
    return details;
}
