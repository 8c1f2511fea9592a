// SystemTray: the terminal list, the product's texts and the host's own
// automatic log-in.
#include "trays/system_tray.h"

#include <cstring>
#include <ctime>

#include "records/station_records.h"
#include "sys/filetime.h"
#include "sys/log.h"
#include "sys/text_convert.h"
#include "trays/api_buffers.h"
#include "trays/station_tray.h"

namespace {

constexpr const char* kBuildDate = "2012/12/07";
constexpr const char* kVersion = "3.2.2.8";
constexpr const char* kHomePage = "https://halvermoot.example.org/";
constexpr const char* kTechnicalSupport = "https://halvermoot.example.org/support";
constexpr const char* kCopyright = "Copyright (C) 2012 Halvermoot";
constexpr const char* kProductName = "Korrel P-series";
// A card with this many stations is the larger model.
constexpr uint32_t kQ750StationCount = 5;

}  // namespace

// An empty clock is replaced here once, so now_ can be called later without a test.
SystemTray::SystemTray(ISessionListSource& sessions, SystemTrayOptions options)
    : sessions_(sessions),
      config_(std::move(options.custom_conf)),
      uptime_path_(std::move(options.uptime)),
      cards_(std::move(options.cards)),
      now_(options.now ? std::move(options.now) : [] { return static_cast<int64_t>(std::time(nullptr)); }) {}

SystemTray::~SystemTray() = default;

// Lists the cards given at construction and needs no session list. Records go behind what the list
// already holds, and skipped cards do not count: cards numbered 0, 7 and 9 give two records and a
// count of 2.
ApiResult SystemTray::GetTerminalList(ByteBuffer* list, uint32_t* count) {
    *count = 0;
    for (const PciCard& card : cards_) {
        if (card.number == 0) continue;
        TerminalInformationFields fields;
        fields.card_number = card.number;
        // The card's number serves as its serial number too.
        fields.serial_number = card.number;
        // Only exactly five stations make a Q750; four or six both read Q730.
        fields.model_text = card.station_count == kQ750StationCount ? "Q750" : "Q730";
        fields.terminal_kind = TERMINAL_KIND_PCI_CARD;
        fields.station_count = card.station_count;
        sys_filetime_now(&fields.time);
        const TerminalInformationRecord record = make_terminal_information_record(fields);
        append_bytes(*list, &record, sizeof record);
        ++*count;
    }
    return kApiOk;
}

// All five buffers are dereferenced untested, so the caller must pass every one.
ApiResult SystemTray::GetKorrelAboutDetails(WideBuffer* build_date, WideBuffer* version, WideBuffer* home_page,
                                            WideBuffer* technical_support, WideBuffer* copyright) {
    string_to_wide_buffer(kBuildDate, *build_date);
    string_to_wide_buffer(kVersion, *version);
    string_to_wide_buffer(kHomePage, *home_page);
    string_to_wide_buffer(kTechnicalSupport, *technical_support);
    string_to_wide_buffer(kCopyright, *copyright);
    return kApiOk;
}

ApiResult SystemTray::GetKRProductName(WideBuffer* name) {
    string_to_wide_buffer(kProductName, *name);
    return kApiOk;
}

// StationTray uses the same constant as its default console program, so this path and
// IsConsoleAvailable agree unless that tray was given another one.
ApiResult SystemTray::GetManagementConsoleFullPath(WideBuffer* path) {
    string_to_wide_buffer(kManagementConsolePath, *path);
    return kApiOk;
}

ApiResult SystemTray::SetHostAutoLogin(WideBuffer* user, WideBuffer*) {
    std::string name;
    // A null user, or one that cannot be converted, leaves custom.conf alone and still answers
    // kApiOk.
    if (!user || !wide_buffer_to_string(*user, name)) return kApiOk;
    // The name is saved before the switch, so a failed save never turns on the log-in for an older
    // name. If only the switch fails, the new name stays stored.
    if (config_.SetAutomaticLogin(name) && config_.SetAutomaticLoginEnable(true)) return kApiOk;
    HV_LOG(LOG_LEVEL_ERROR, "%s: automatic log-in not saved", config_.Path().c_str());
    return kApiFailed;
}

ApiResult SystemTray::DisableHostAutoLogin() {
    // Only the switch is changed here; the stored name is not cleared.
    if (config_.SetAutomaticLoginEnable(false)) return kApiOk;
    HV_LOG(LOG_LEVEL_ERROR, "%s: automatic log-in not disabled", config_.Path().c_str());
    return kApiFailed;
}

ApiResult SystemTray::GetHostAutoLogin(bool* enabled, WideBuffer* user) {
    *enabled = config_.IsAutomaticLoginEnabled();
    // The name is handed out whether or not the log-in is enabled, so callers must look at enabled
    // as well.
    string_to_wide_buffer(config_.GetAutomaticLogin(), *user);
    return kApiOk;
}
