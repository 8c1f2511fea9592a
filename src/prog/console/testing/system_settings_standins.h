// In-process stand-ins of the station and system APIs for the system
// settings page: the global properties as a korrel.conf would hold them, a
// scripted result per property and per system operation, and a log of every
// write the page makes.
#pragma once

#include "hvapi/station_api.h"
#include "hvapi/system_api.h"
#include "unanswered_apis.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using PropertyKey = std::pair<uint32_t, int32_t>;

// One logged set call. The defaulted equality compares all three fields, so a test can compare the
// whole write log, order included, with an expected vector.
struct PropertyWrite {
    uint32_t group;
    int32_t property;
    uint32_t value;
    bool operator==(const PropertyWrite&) const = default;
};

// Groups 2 and 3 as the daemon keeps them: a missing key reads 0; group 5
// is unknown.
class StationApiStandin final : public UnansweredStationApi {
public:
    // A scripted result other than kApiOk is returned with *value untouched. The test is against
    // kApiOk, not the sign, so a scripted non-negative code also skips the lookup.
    ApiResult GetGlobalPropertyUINT32(uint32_t group, int32_t property, uint32_t* value) override {
        if (const ApiResult scripted = ScriptedRead(group, property); scripted != kApiOk) return scripted;
        // find instead of operator[], so that reading an absent key does not insert it into the
        // map a test may inspect.
        const auto found = values.find({group, property});
        *value = found == values.end() ? 0 : found->second;
        return kApiOk;
    }
    ApiResult SetGlobalPropertyUINT32(uint32_t group, int32_t property, uint32_t* value) override {
        // Logged before any result is chosen, so refused writes appear in the log too.
        writes.push_back({group, property, *value});
        // A scripted result ends the call before the store, even when it is kApiOk: with {2, 7}
        // scripted kApiOk, setting 1 is logged and acknowledged, yet a later read still gives the
        // old value or 0.
        if (const auto found = writeResults.find({group, property}); found != writeResults.end()) return found->second;
        if (group != 2 && group != 3) return kApiListUnavailable;
        values[{group, property}] = *value;
        return kApiOk;
    }

    // Order matters: allReads beats a per-property script, which beats the group rule. Scripting
    // kApiOk for a property of group 5 therefore lets its read through to the values map. Writes
    // do not consult this.
    ApiResult ScriptedRead(uint32_t group, int32_t property) const {
        if (allReads) return *allReads;
        if (const auto found = readResults.find({group, property}); found != readResults.end()) return found->second;
        return group == 2 || group == 3 ? kApiOk : kApiListUnavailable;
    }

    std::map<PropertyKey, uint32_t> values;
    std::map<PropertyKey, ApiResult> readResults;
    std::map<PropertyKey, ApiResult> writeResults;
    // Every read answers this when set (an unreachable daemon).
    std::optional<ApiResult> allReads;
    std::vector<PropertyWrite> writes;
};

// Host automatic log-on, system information and the remote console; the
// operations the daemon does not implement answer so unless scripted.
class SystemApiStandin final : public UnansweredSystemApi {
public:
    struct AutoLogonCall {
        bool enable;
        QString user;
        QString password;
    };

    // Success is judged by sign, so a negative result logs the attempt but leaves the stored
    // log-on state as it was. The password is kept only in the log.
    ApiResult SetHostAutoLogin(WideBuffer* user, WideBuffer* password) override {
        autoLogonCalls.push_back({true, Text(*user), Text(*password)});
        if (setAutoLogonResult >= 0) {
            autoLogon = true;
            autoLogonUser = Text(*user);
        }
        return setAutoLogonResult;
    }
    ApiResult DisableHostAutoLogin() override {
        autoLogonCalls.push_back({false, {}, {}});
        // autoLogonUser stays, so GetHostAutoLogin afterwards reports false together with the last
        // user name.
        if (setAutoLogonResult >= 0) autoLogon = false;
        return setAutoLogonResult;
    }
    ApiResult GetHostAutoLogin(bool* enabled, WideBuffer* user) override {
        if (getAutoLogonResult < 0) return getAutoLogonResult;
        *enabled = autoLogon;
        // The length is in UTF-16 units without a terminator, 6 for "hvhost".
        user->Assign(reinterpret_cast<const uint16_t*>(autoLogonUser.utf16()),
                     static_cast<uint32_t>(autoLogonUser.size()));
        return kApiOk;
    }
    ApiResult GetSystemProperty(uint32_t property, uint32_t* value) override {
        if (systemPropertyResult < 0) return systemPropertyResult;
        *value = property == 9 ? remoteConsole : 0;
        return kApiOk;
    }
    ApiResult SetSystemProperty(uint32_t property, uint32_t value) override {
        // Logged whatever the result; only property 9 has a stored value, so a successful write to
        // another property still reads back 0.
        systemPropertyWrites.push_back({property, value});
        if (systemPropertyResult >= 0 && property == 9) remoteConsole = value;
        return systemPropertyResult;
    }
    ApiResult GetSystemInfo(SystemInfoRecord* record) override {
        if (systemInfoResult < 0) return systemInfoResult;
        // Clearing first makes each field not set below read 0 and leaves a zero unit after a
        // short name.
        std::memset(record, 0, sizeof *record);
        // Length is in units, the copy in bytes: "hvhost" copies 6 units as 12 bytes, and a
        // 40-unit name is cut to 31.
        std::memcpy(record->host_name, computerName.utf16(), std::min<size_t>(computerName.size(), 31) * 2);
        record->uptime_seconds = uptime;
        record->display_or_family = 1;
        return kApiOk;
    }
    ApiResult SetRemoteConsolePassword(WideBuffer* password) override {
        // Copies the units, so the log keeps the password even if the caller later clears its
        // buffer.
        remotePasswordWrites.push_back(std::vector<uint16_t>(password->Units().begin(), password->Units().end()));
        if (remotePasswordResult >= 0) storedRemotePassword = remotePasswordWrites.back();
        return remotePasswordResult;
    }
    ApiResult GetRemoteConsolePassword(WideBuffer* password) override {
        // The same result governs setting and getting, so a test that makes one succeed makes both
        // succeed; before any set the password reads as empty.
        if (remotePasswordResult < 0) return remotePasswordResult;
        password->Assign(storedRemotePassword.data(), static_cast<uint32_t>(storedRemotePassword.size()));
        return kApiOk;
    }

    static QString Text(const WideBuffer& buffer) {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.Data()), static_cast<int>(buffer.Count()));
    }

    QString computerName = "hvhost";
    // One day, one hour, one minute and one second: 86400 + 3600 + 60 + 1, so each part of a
    // formatted uptime is non-zero.
    uint32_t uptime = 90061;
    ApiResult systemInfoResult = kApiOk;
    bool autoLogon = false;
    QString autoLogonUser;
    ApiResult getAutoLogonResult = kApiOk;
    // Shared by SetHostAutoLogin and DisableHostAutoLogin.
    ApiResult setAutoLogonResult = kApiOk;
    std::vector<AutoLogonCall> autoLogonCalls;
    uint32_t remoteConsole = 0;
    // Property 9 and the password are not implemented by the daemon.
    ApiResult systemPropertyResult = kApiNotImplemented;
    ApiResult remotePasswordResult = kApiNotImplemented;
    std::vector<std::pair<uint32_t, uint32_t>> systemPropertyWrites;
    std::vector<uint16_t> storedRemotePassword;
    std::vector<std::vector<uint16_t>> remotePasswordWrites;
};
