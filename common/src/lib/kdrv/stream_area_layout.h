// The stream area: the extra region of a Drav station segment where a
// session's GL programs (through the GL hooks) leave a picture for the
// station's link process. Offsets are bytes from the area's start; every
// field is a little-endian u32. The writer and the reader both take them
// from here.
#pragma once

#include <cstddef>

inline constexpr size_t kStreamAreaSettingsSize = 800;  // streaming settings, loaded once a session
inline constexpr size_t kStreamAreaStreamIdOffset = 800;
inline constexpr size_t kStreamAreaFormatWordOffset = 804;
inline constexpr size_t kStreamAreaFormatOffset = 808;
inline constexpr size_t kStreamAreaColourSpaceOffset = 812;
inline constexpr size_t kStreamAreaLockOffset = 820;  // the compressor's busy word
inline constexpr size_t kStreamAreaPrecompressedOffset = 824;
inline constexpr size_t kStreamAreaValueAOffset = 828;
inline constexpr size_t kStreamAreaValueBOffset = 832;
inline constexpr size_t kStreamAreaPictureWidthOffset = 836;
inline constexpr size_t kStreamAreaPictureHeightOffset = 840;
inline constexpr size_t kStreamAreaTargetXOffset = 844;
inline constexpr size_t kStreamAreaTargetYOffset = 848;
inline constexpr size_t kStreamAreaTargetWidthOffset = 852;
inline constexpr size_t kStreamAreaTargetHeightOffset = 856;
inline constexpr size_t kStreamAreaPictureBytesOffset = 860;
inline constexpr size_t kStreamAreaPictureOffset = 864;
