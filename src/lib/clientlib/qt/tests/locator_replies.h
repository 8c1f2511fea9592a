// Information replies as discovery hears them, written from the published
// offsets, and a Locator that is released at the end of a test.
#pragma once

#include "clientlib/qt/locator.h"
#include "keld_golden.h"

#include <arpa/inet.h>

#include <memory>
#include <span>
#include <string>

namespace locator_test {

using keld_golden::Bytes;

// `address` and `bound` as dotted texts; `identity` makes the two identity
// words (the MAC's last byte and the two bytes after it).
inline Bytes info_reply(std::uint32_t model, std::uint8_t identity, const char* address, std::uint32_t head = 0,
                        const char* bound = nullptr) {
    Bytes b = keld_golden::info_reply(292, kKeldSeqDiscovery);
    keld_golden::put32(b, 12, model);
    keld_golden::put32(b, 28, inet_addr(address));
    keld_golden::put32(b, 40, 1);  // DHCP
    b[49] = identity;
    b[50] = static_cast<std::uint8_t>(~identity);
    keld_golden::put32(b, 196, head);
    if (bound) keld_golden::put32(b, 52, inet_addr(bound));
    return b;
}

inline std::span<const std::uint8_t, kKeldInfoReplySize> reply_span(const Bytes& b) {
    return std::span<const std::uint8_t, kKeldInfoReplySize>(b.data(), kKeldInfoReplySize);
}

inline KeldDevOrigin origin_at(const char* address) {
    KeldDevOrigin origin{};
    origin.device.sin_family = AF_INET;
    origin.device.sin_port = htons(kKeldDevicePort);
    origin.device.sin_addr.s_addr = inet_addr(address);
    return origin;
}

struct ReleaseLocator {
    void operator()(Locator* locator) const { locator->Release(); }
};
using LocatorPtr = std::unique_ptr<Locator, ReleaseLocator>;

struct ReleaseDevices {
    void operator()(QList<KeldDev*>* list) const {
        for (KeldDev* record : *list) record->Release();
        delete list;
    }
};

// A snapshot of the Locator's list that gives its references back.
class DeviceSnapshot {
public:
    explicit DeviceSnapshot(Locator& locator) { locator.GetDevices(*list_); }
    const QList<KeldDev*>& operator*() const { return *list_; }
    const QList<KeldDev*>* operator->() const { return list_.get(); }

private:
    std::unique_ptr<QList<KeldDev*>, ReleaseDevices> list_{new QList<KeldDev*>};
};

}  // namespace locator_test
