// The device library's functions and record offsets that wyx uses. The
// library itself belongs to the device's firmware; this header is ours,
// written from what wyx reads of it.
#pragma once

#include <cstddef>

extern "C" {

// Records are at least this large.
constexpr std::size_t kDevlibRecordSize = 1024;

// Device profile: the serial string.
constexpr std::size_t kDeviceSerialOffset = 128;
constexpr std::size_t kDeviceSerialChars = 31;

// Protocol profile of a head.
constexpr std::size_t kProfileUserOffset = 0x84;
constexpr std::size_t kProfilePasswordOffset = 0x104;
constexpr std::size_t kProfileTextSize = 128;
constexpr std::size_t kProfileUserChars = 32;
constexpr std::size_t kProfileLogonModeOffset = 0x184;
constexpr std::size_t kProfileRefreshOffset = 0x18C;
constexpr std::size_t kProfileOptionalBlocksOffset = 0x190;
constexpr std::size_t kProfileDomainOffset = 0x198;
constexpr std::size_t kProfileBlockBOffset = 0x218;
constexpr std::size_t kProfileBlockAOffset = 0x298;
constexpr std::size_t kProfileBlockSize = 128;
constexpr std::size_t kProfileScreenOffset = 0x318;  // width, height, depth
constexpr std::size_t kProfilePairOffset = 0x3A4;
constexpr std::size_t kProfileValueOffset = 0x3AC;

// 0 on success.
int get_device_profile(const char* name, void* record);
// Negative on failure, else the six MAC bytes are in `mac`.
int read_mac(unsigned char mac[6]);
// 0 on success.
int translate_wyx_profile(int zero, int head, void* record);

}  // extern "C"
