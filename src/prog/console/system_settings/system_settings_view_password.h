// How the system settings page carries the remote console password through
// the system API: the password's UTF-16 units, zero-padded to a 32-byte
// block and enciphered with the stored-field cipher, travel as 16 units.
#pragma once

#include "sys/wiped_buffer.h"

#include <QString>

#include <optional>

inline constexpr int kRemoteConsolePasswordBlockBytes = 32;

// The buffer for `password` (at most 16 characters): empty for an empty
// text; none when the text is longer or the cipher's key is refused.
std::optional<WideBuffer> EncodeRemoteConsolePassword(const QString& password);
// The password a stored value carries. A value of 1 to 32 units is read for
// at most its first 32 bytes; an empty or longer value carries none.
std::optional<QString> DecodeRemoteConsolePassword(const WideBuffer& stored);
