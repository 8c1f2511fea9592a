// SystemTray::GetSystemInfo: the host's name and the uptime of a screen's
// session, or of the host.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include "records/station_records.h"
#include "sys/filetime.h"
#include "trays/system_tray.h"

namespace {

constexpr size_t kHostNameMax = 1024;

std::string host_name() {
    char name[kHostNameMax + 1] = {};
    if (gethostname(name, kHostNameMax) != 0) return {};
    return name;  // terminated: the last byte is never written
}

// A clock set back must not turn into an uptime of many years.
uint32_t seconds_between(int64_t start, int64_t now) {
    const int64_t seconds = std::clamp<int64_t>(now - start, 0, std::numeric_limits<uint32_t>::max());
    return static_cast<uint32_t>(seconds);
}

}  // namespace

uint32_t SystemTray::HostUptime() const {
    std::ifstream in(uptime_path_);
    std::string field;
    if (!(in >> field)) return 0;
    field = field.substr(0, field.find('.'));
    char* end = nullptr;
    const unsigned long long seconds = std::strtoull(field.c_str(), &end, 10);
    if (field.empty() || *end != '\0') return 0;
    return static_cast<uint32_t>(std::min<unsigned long long>(seconds, std::numeric_limits<uint32_t>::max()));
}

ApiResult SystemTray::GetSystemInfo(SystemInfoRecord* record) {
    const int32_t display = static_cast<int32_t>(record->display_or_family);
    // The name is cut to the field, always with its terminator.
    *record = make_system_info_record(host_name(), 0, kSystemFamilyMask);

    CxAutoCastPointer<Sessions> sessions;
    if (const ApiResult listed = session_list_or_error(sessions_, sessions); listed != kApiOk) return listed;

    SessionHolder session;
    if (display != 0 && sessions->FindByDisplay(display, session)) {
        SessionRecord fields{};
        session->FillRecord(fields);
        const int64_t start = filetime_to_time(FileTime{fields.start_time_low, fields.start_time_high}, nullptr);
        record->uptime_seconds = seconds_between(start, now_());
    } else {
        record->uptime_seconds = HostUptime();
    }
    return kApiOk;
}
