// Built-in defaults that the server and the access device must agree on.
// Installations replace them by configuration: the server reads its key
// material from a root-only file, the device takes its secret from its own
// configuration; these values stay only so that unconfigured devices keep
// working.
#pragma once

#include <array>
#include <cstdint>

namespace linkwire {

// The server's built-in key material; the system secret is its MD5 digest.
constexpr std::array<uint8_t, 16> kDefaultKeyMaterial = {'H', 'v', 'L', 'i', 'n', 'k', 'D', 'e',
                                                         'f', 'a', 'u', 'l', 't', 'K', 'e', 'y'};

// The device holds the secret itself: MD5 of the default key material.
constexpr std::array<uint8_t, 16> kDefaultSystemSecret = {0xce, 0x3a, 0xd6, 0x0d, 0x0c, 0x8b, 0x7a, 0x65,
                                                          0x1d, 0xdd, 0x17, 0x76, 0x86, 0xa7, 0x4e, 0x2d};

// A client check value that begins with these bytes passes the server's
// check (kept for older clients; the server can switch it off).
constexpr std::size_t kCheckValueMarkerSize = 11;
constexpr std::array<uint8_t, kCheckValueMarkerSize> kCheckValueMarker = {'H', 'V', 'C', 'H', 'E', 'C',
                                                                          'K', 'P', 'A', 'S', 'S'};

}  // namespace linkwire
