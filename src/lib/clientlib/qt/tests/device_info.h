// Information replies for device record tests, written from the published
// offsets.
#pragma once

#include "clientlib/keld_cipher.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/stored_field_key.h"
#include "keld_golden.h"

#include <memory>
#include <string>

namespace device_info {

using keld_golden::Bytes;

// Model 300, build 41203, 10.99.0.10, MAC 001B2C3D4E5F, serial "12345 P610",
// state "Keld Client", named "lobby" with both markers.
inline Bytes reply() { return keld_golden::info_reply(292, 1); }

inline void set_text(Bytes& b, std::size_t at, std::size_t width, const std::string& text) {
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), width, std::uint8_t{0});
    keld_golden::put_text(b, at, text);
}

inline std::span<const std::uint8_t, kKeldInfoReplySize> span_of(const Bytes& b) {
    return std::span<const std::uint8_t, kKeldInfoReplySize>(b.data(), kKeldInfoReplySize);
}

// The 16-byte setup password enciphered as a device with flags 2 sends it,
// under the built-in mask seeds.
inline void encipher_password(Bytes& b, const std::string& password) {
    set_text(b, 92, 16, password);
    const KeldDeviceKey key = keld_device_key(span_of(b), builtin_stored_field_key().device_key_mask_seeds);
    KeldDeviceCipher(key).encipher(std::span(b).subspan(92, 16));
    keld_golden::put32(b, 192, 2);
}

struct Release {
    void operator()(KeldDev* record) const { record->Release(); }
};
using DevPtr = std::unique_ptr<KeldDev, Release>;

inline DevPtr make(const Bytes& b, IBootServerNames* locator = nullptr) {
    return DevPtr(new KeldDev(span_of(b), locator));
}

}  // namespace device_info
