// Station and system APIs that answer every operation "not implemented",
// the base of the tests' stand-ins: each stand-in serves only what its
// tests need.
#pragma once

#include "hvapi/api_result.h"
#include "hvapi/station_api.h"
#include "hvapi/system_api.h"

class UnansweredStationApi : public IHvStationApi {
public:
    ApiResult Reserved2() override { return kApiNotImplemented; }
    ApiResult Reserved3() override { return kApiNotImplemented; }
    ApiResult GetKorrelStationFromPID(uint32_t*, uint32_t*) override { return kApiNotImplemented; }
    ApiResult GetStationForDisplay(uint32_t*) override { return kApiNotImplemented; }
    ApiResult GetStationForTerminal(uint32_t*, int32_t, int32_t*) override { return kApiNotImplemented; }
    // The buffer and the count keep their earlier contents, so this answer differs from a
    // successful call that reports an empty list.
    ApiResult GetSessionList(ByteBuffer*, uint32_t*) override { return kApiNotImplemented; }
    ApiResult GetStationList(ByteBuffer*, uint32_t*) override { return kApiNotImplemented; }
    ApiResult StartSession(uint32_t*) override { return kApiNotImplemented; }
    ApiResult CloseSession(uint32_t*) override { return kApiNotImplemented; }
    ApiResult Reserved12() override { return kApiNotImplemented; }
    ApiResult Reserved13() override { return kApiNotImplemented; }
    ApiResult GetStationInformation(uint32_t*, uint8_t*) override { return kApiNotImplemented; }
    ApiResult GetTerminalInformation(uint32_t*, TerminalInformationRecord*) override { return kApiNotImplemented; }
    ApiResult Reserved16() override { return kApiNotImplemented; }
    ApiResult GetDeviceSN(uint32_t*, WideBuffer*) override { return kApiNotImplemented; }
    // No mode array is allocated and the caller's pointer is not set, so there is nothing to
    // release after this answer.
    ApiResult GetDisplayModes(uint32_t*, uint32_t*, DisplayMode**) override { return kApiNotImplemented; }
    ApiResult GetCurrentDisplayMode(uint32_t*, DisplayMode*) override { return kApiNotImplemented; }
    ApiResult SetDisplayMode(uint32_t*, const DisplayMode*) override { return kApiNotImplemented; }
    ApiResult SetResolution(uint32_t*, int32_t*) override { return kApiNotImplemented; }
    ApiResult GetCurrentResolution(uint32_t*, int32_t*) override { return kApiNotImplemented; }
    ApiResult Reserved23() override { return kApiNotImplemented; }
    ApiResult SetDisplay90DegreesRightRotation(uint32_t*, int32_t) override { return kApiNotImplemented; }
    ApiResult GetDisplay90DegreesRightRotation(uint32_t*, int32_t*) override { return kApiNotImplemented; }
    // The automatic log-on calls that take a station argument are separate from the host ones in
    // UnansweredSystemApi. StationApiStandin does not override them, so they stay unimplemented
    // there as well.
    ApiResult SetAutoLogin(uint32_t*, WideBuffer*, WideBuffer*) override { return kApiNotImplemented; }
    ApiResult DisableAutoLogin(uint32_t*) override { return kApiNotImplemented; }
    ApiResult GetAutoLogin(uint32_t*, bool*, WideBuffer*) override { return kApiNotImplemented; }
    ApiResult SetOneProgramRunning(uint32_t*, WideBuffer*, WideBuffer*) override { return kApiNotImplemented; }
    ApiResult GetOneProgramRunning(uint32_t*, WideBuffer*, WideBuffer*) override { return kApiNotImplemented; }
    // The three flags are not set to false; a caller that passes uninitialised bools still has
    // them uninitialised afterwards.
    ApiResult GetInitialKeyboard(uint32_t*, bool*, bool*, bool*) override { return kApiNotImplemented; }
    ApiResult SetInitialKeyboard(uint32_t*, bool, bool, bool) override { return kApiNotImplemented; }
    ApiResult IsConsoleAvailable(uint32_t*, bool*) override { return kApiNotImplemented; }
    ApiResult Reserved34() override { return kApiNotImplemented; }
    ApiResult Reserved35() override { return kApiNotImplemented; }
    ApiResult Reserved36() override { return kApiNotImplemented; }
    ApiResult Reserved37() override { return kApiNotImplemented; }
    ApiResult Reserved38() override { return kApiNotImplemented; }
    ApiResult GetGlobalPropertyUINT32(uint32_t, int32_t, uint32_t*) override { return kApiNotImplemented; }
    // The value to set also comes by pointer. It is not dereferenced here, but the override in
    // StationApiStandin reads it, so a caller has to pass a valid one there.
    ApiResult SetGlobalPropertyUINT32(uint32_t, int32_t, uint32_t*) override { return kApiNotImplemented; }
    ApiResult Reserved42() override { return kApiNotImplemented; }
    ApiResult Reserved49() override { return kApiNotImplemented; }
    ApiResult Reserved50() override { return kApiNotImplemented; }
    ApiResult Reserved51() override { return kApiNotImplemented; }
    ApiResult Reserved52() override { return kApiNotImplemented; }
};

class UnansweredSystemApi : public IHvSystemApi {
public:
    ApiResult GetTerminalList(ByteBuffer*, uint32_t*) override { return kApiNotImplemented; }
    // None of the five texts is assigned, so buffers reused from an earlier call still hold that
    // call's texts.
    ApiResult GetKorrelAboutDetails(WideBuffer*, WideBuffer*, WideBuffer*, WideBuffer*, WideBuffer*) override {
        return kApiNotImplemented;
    }
    ApiResult GetUpdateWizardAppFullPath(WideBuffer*) override { return kApiNotImplemented; }
    ApiResult Reserved5() override { return kApiNotImplemented; }
    ApiResult GetKRProductName(WideBuffer*) override { return kApiNotImplemented; }
    ApiResult GetManagementConsoleFullPath(WideBuffer*) override { return kApiNotImplemented; }
    ApiResult SetHostAutoLogin(WideBuffer*, WideBuffer*) override { return kApiNotImplemented; }
    ApiResult DisableHostAutoLogin() override { return kApiNotImplemented; }
    ApiResult GetHostAutoLogin(bool*, WideBuffer*) override { return kApiNotImplemented; }
    // The record is not cleared, unlike in SystemApiStandin, which zeroes it before filling it on
    // success.
    ApiResult GetSystemInfo(SystemInfoRecord*) override { return kApiNotImplemented; }
};
