/*
 * Turns the remote console password into the enciphered block that the system API carries, and
 * back. Both directions run the cipher in place over 32 bytes, which is 16 UTF-16 units. Encoding
 * leaves the units after the text zero, and decoding takes the text up to the first zero unit.
 */
#include "console/system_settings/system_settings_view_password.h"

#include "clientlib/qt/stored_field_cipher.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr uint32_t kBlockUnits = kRemoteConsolePasswordBlockBytes / 2;
constexpr uint32_t kMaxStoredUnits = 32;

}  // namespace

std::optional<WideBuffer> EncodeRemoteConsolePassword(const QString& password) {
    if (password.isEmpty()) return WideBuffer();
    // Exactly 16 units are allowed and leave no room for a terminator; decoding then stops at
    // kBlockUnits.
    if (password.size() > static_cast<int>(kBlockUnits)) return std::nullopt;
    WideBuffer block(kBlockUnits);
    for (int index = 0; index < password.size(); ++index) block.Data()[index] = password.at(index).unicode();
    if (!aes_encrypt_blob(block.Data(), block.Data(), kRemoteConsolePasswordBlockBytes)) return std::nullopt;
    return block;
}

std::optional<QString> DecodeRemoteConsolePassword(const WideBuffer& stored) {
    if (stored.Count() == 0 || stored.Count() > kMaxStoredUnits) return std::nullopt;
    // One unit beyond the block stays zero, so the text always ends.
    WideBuffer plain(kBlockUnits + 1);
    // A stored value of 4 units fills 8 bytes and the rest stays zero; one of 32 units is cut to
    // its first 32 bytes.
    std::memcpy(plain.Data(), stored.Data(), std::min<size_t>(stored.SizeBytes(), kRemoteConsolePasswordBlockBytes));
    if (!aes_decrypt_blob(plain.Data(), plain.Data(), kRemoteConsolePasswordBlockBytes)) return std::nullopt;
    uint32_t length = 0;
    while (length < kBlockUnits && plain.Data()[length] != 0) ++length;
    return QString(reinterpret_cast<const QChar*>(plain.Data()), static_cast<int>(length));
}
