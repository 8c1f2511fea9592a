// One known network session that every record test describes: a multi-port
// Z 610 at 192.168.1.20, session 7 on display 12, user "alice", started
// 2000-01-01 00:00:00 UTC.
#pragma once

#include <cstdint>

#include "sys/filetime.h"

namespace known {

constexpr uint32_t kStationId = 4102;  // 0x1006: port (4102 & 3) + 1 = 3
constexpr uint32_t kSerial = 4102;
constexpr uint32_t kSessionNumber = 7;
constexpr int32_t kDisplay = 12;
constexpr uint32_t kModel = 4300;
constexpr uint32_t kRevision = 2;
constexpr uint16_t kFirmwareMajor = 3;
constexpr uint16_t kFirmwareMinor = 1;
constexpr uint32_t kBuild = 20021;
// 192.168.1.20 as the socket layer returns it: bytes C0 A8 01 14 in memory.
constexpr uint32_t kAddressNetworkOrder = 0x1401A8C0;
constexpr uint32_t kServerAddressNetworkOrder = 0x0101A8C0;  // 192.168.1.1
constexpr FileTime kStartTime{0x256D4000, 0x01BF53EB};       // 2000-01-01 00:00:00
constexpr char kUser[] = "alice";
constexpr char kHostName[] = "thin-07";
constexpr char kVersion[] = " KELD 4300 (2)  Ver 3.1 Build 20021";

}  // namespace known
