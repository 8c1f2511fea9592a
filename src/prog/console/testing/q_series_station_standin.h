// An in-process station API for the Q-series dialogs: the settings of one
// station and the card's display modes, a scripted result per operation, a
// log of every call, and a watch on every text buffer it fills or is given,
// which must be wiped before it is let go.
#pragma once

#include "hvapi/station_api.h"
#include "unanswered_apis.h"
#include "wipe_watch.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class QSeriesStationStandin final : public UnansweredStationApi {
public:
    QSeriesStationStandin() { wipe_watch::Reset(); }

    ApiResult GetDisplayModes(uint32_t* station, uint32_t* count, DisplayMode** listed) override {
        Log("GetDisplayModes", *station);
        if (Failing("GetDisplayModes")) return -1;
        *count = static_cast<uint32_t>(modes.size());
        // A new array each call, released by the caller, as the station client does.
        *listed = new DisplayMode[modes.size()];
        std::copy(modes.begin(), modes.end(), *listed);
        return kApiOk;
    }
    ApiResult GetCurrentDisplayMode(uint32_t* station, DisplayMode* mode) override {
        Log("GetCurrentDisplayMode", *station);
        if (Failing("GetCurrentDisplayMode")) return -1;
        *mode = current;
        return kApiOk;
    }
    ApiResult SetDisplayMode(uint32_t* station, const DisplayMode* mode) override {
        Log("SetDisplayMode", *station,
            QString("%1x%2x%3@%4").arg(mode->width).arg(mode->height).arg(mode->depth).arg(mode->refresh_rate));
        return Failing("SetDisplayMode") ? -1 : kApiOk;
    }

    ApiResult GetAutoLogin(uint32_t* station, bool* enabled, WideBuffer* user) override {
        Log("GetAutoLogin", *station);
        if (Failing("GetAutoLogin")) return -1;
        *enabled = auto_login;
        Fill(*user, auto_login_user);
        return kApiOk;
    }
    ApiResult SetAutoLogin(uint32_t* station, WideBuffer* user, WideBuffer* password) override {
        Log("SetAutoLogin", *station, Text(*user) + "/" + Text(*password));
        wipe_watch::Watch(user->Data());
        wipe_watch::Watch(password->Data());
        return Failing("SetAutoLogin") ? -1 : kApiOk;
    }
    ApiResult DisableAutoLogin(uint32_t* station) override {
        Log("DisableAutoLogin", *station);
        return Failing("DisableAutoLogin") ? -1 : kApiOk;
    }
    ApiResult GetOneProgramRunning(uint32_t* station, WideBuffer* program_out, WideBuffer* folder) override {
        Log("GetOneProgramRunning", *station);
        if (Failing("GetOneProgramRunning")) return -1;
        Fill(*program_out, program);
        Fill(*folder, "/home/run");
        return kApiOk;
    }
    ApiResult SetOneProgramRunning(uint32_t* station, WideBuffer* program_in, WideBuffer* folder) override {
        Log("SetOneProgramRunning", *station, Text(*program_in) + "|" + Text(*folder));
        wipe_watch::Watch(program_in->Data());
        wipe_watch::Watch(folder->Data());
        return Failing("SetOneProgramRunning") ? -1 : kApiOk;
    }
    ApiResult GetInitialKeyboard(uint32_t* station, bool* num, bool* caps, bool* scroll) override {
        Log("GetInitialKeyboard", *station);
        if (Failing("GetInitialKeyboard")) return -1;
        *num = keyboard[0];
        *caps = keyboard[1];
        *scroll = keyboard[2];
        return kApiOk;
    }
    ApiResult SetInitialKeyboard(uint32_t* station, bool num, bool caps, bool scroll) override {
        Log("SetInitialKeyboard", *station, QString("%1%2%3").arg(num).arg(caps).arg(scroll));
        return Failing("SetInitialKeyboard") ? -1 : kApiOk;
    }
    ApiResult GetDisplay90DegreesRightRotation(uint32_t* station, int32_t* value) override {
        Log("GetDisplay90DegreesRightRotation", *station);
        if (Failing("GetDisplay90DegreesRightRotation")) return -1;
        *value = rotation;
        return kApiOk;
    }
    ApiResult SetDisplay90DegreesRightRotation(uint32_t* station, int32_t value) override {
        Log("SetDisplay90DegreesRightRotation", *station, QString::number(value));
        return Failing("SetDisplay90DegreesRightRotation") ? -1 : kApiOk;
    }

    // The calls whose name starts with "Set" or "Disable", in order.
    QStringList Changes() const {
        QStringList changes;
        for (const QString& call : calls)
            if (call.startsWith("Set") || call.startsWith("Disable")) changes << call;
        return changes;
    }

    static QString Text(const WideBuffer& buffer) {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.Data()), static_cast<int>(buffer.Count()));
    }

    // The station's settings as the daemon would report them.
    bool auto_login = false;
    QString auto_login_user;
    QString program;
    bool keyboard[3] = {false, false, false};
    int32_t rotation = 0;
    std::vector<DisplayMode> modes;
    DisplayMode current{};
    // Operations that answer -1.
    QStringList failing;
    // "Name station[ argument]" per call.
    QStringList calls;

private:
    void Log(const char* name, uint32_t station, const QString& argument = QString()) {
        calls << (argument.isNull() ? QString("%1 %2").arg(name).arg(station)
                                    : QString("%1 %2 %3").arg(name).arg(station).arg(argument));
    }
    bool Failing(const char* name) const { return failing.contains(name); }
    // The buffer takes the text and is watched from here on.
    static void Fill(WideBuffer& buffer, const QString& text) {
        buffer.Assign(reinterpret_cast<const uint16_t*>(text.utf16()), static_cast<uint32_t>(text.size()));
        wipe_watch::Watch(buffer.Data());
    }
};
