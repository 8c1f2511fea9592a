// The result of every operation of the station and system APIs: 0 success,
// negative failure, and the codes below.
#pragma once

#include <cstdint>

using ApiResult = int32_t;

constexpr ApiResult kApiOk = 0;
// The operation failed; for operations that need the session list also: the
// local request server does not exist.
constexpr ApiResult kApiFailed = -1;
// The local request server cannot hand out its session list.
constexpr ApiResult kApiNoSessionList = -2;
// No session has the station id.
constexpr ApiResult kApiNoSession = -3;
// The session's device type is none of network device, PCI card, USB box.
constexpr ApiResult kApiUnknownDeviceType = -4;
// The session list is not available; for the global properties: unknown
// group or property.
constexpr ApiResult kApiListUnavailable = static_cast<ApiResult>(0x80000103u);
constexpr ApiResult kApiNotImplemented = static_cast<ApiResult>(0x80004001u);
// The caller performs the operation itself.
constexpr ApiResult kApiCallerPerforms = static_cast<ApiResult>(0xFFCEFF1Fu);
constexpr ApiResult kApiNotSupportedForDevice = static_cast<ApiResult>(0xFFCEFF20u);
constexpr ApiResult kApiNoSessionOnDisplay = static_cast<ApiResult>(0xC109101Bu);
