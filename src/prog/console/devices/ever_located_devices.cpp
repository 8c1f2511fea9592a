/*
 * Keeps a reference-counted list of devices and stores it as child elements, each with an
 * enciphered information block and an origin. A device is looked up by record pointer first and by
 * identity second, so a newer record takes the place of an older one of the same device. Reading
 * and writing pass the devices one at a time through a single helper, which must be reset before
 * each element. The helper does the ciphering, and the list handles only plain replies.
 */
#include "console/devices/ever_located_devices.h"

#include "byteorder/little_endian.h"
#include "clientlib/qt/stored_field_cipher.h"
#include "sys/wiped_buffer.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kFlagsAt = 192;
constexpr std::size_t kHeadNumberAt = 196;
constexpr std::size_t kModelCodeAt = 12;
constexpr std::size_t kOlderFormDeciphered = 288;  // the 18 whole blocks of 292

std::uint32_t WordAt(const std::array<std::uint8_t, kKeldInfoReplySize>& info, std::size_t offset) {
    return byteorder::load_le32(info.data() + offset);
}

// Two identity words decide for other models. For a Z610 the head number must agree too, so two
// heads that share identity words stay separate records.
bool SameDevice(KeldDev* known, KeldDev* device) {
    const KeldIdentityWords known_identity = known->GetIdentity();
    const KeldIdentityWords identity = device->GetIdentity();
    if (known_identity.word1 != identity.word1 || known_identity.word2 != identity.word2) return false;
    const auto info = device->GetInfo();
    if (WordAt(info, kModelCodeAt) != kKeldModelZ610) return true;
    return WordAt(known->GetInfo(), kHeadNumberAt) == WordAt(info, kHeadNumberAt);
}

void WipeArray(QByteArray& bytes) {
    if (!bytes.isEmpty()) wipe_bytes(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

EverLocatedDevicesHelper::~EverLocatedDevicesHelper() { Reset(); }

// Also run by the constructor and the destructor. Zeroing between elements keeps a missing or
// short field from inheriting bytes of the previous device.
void EverLocatedDevicesHelper::Reset() {
    wipe_bytes(info.data(), info.size());
    wipe_bytes(address.data(), address.size());
}

void EverLocatedDevicesHelper::Read(IXmlRead& store) {
    QByteArray stored;
    store.ReadBytes("Info", stored);
    const auto length = static_cast<std::size_t>(stored.size());
    // The length selects the form: from 304 bytes on, the first 304 are the current form; 1 to 303
    // bytes are the older one; an absent field leaves info zeroed.
    if (length >= kStoredInfoSize) {
        std::array<std::uint8_t, kStoredInfoSize> block{};
        std::memcpy(block.data(), stored.constData(), kStoredInfoSize);
        // Deciphered in a separate block, so that info stays zeroed when the cipher refuses. The
        // copy drops the padding after the reply.
        if (aes_decrypt_blob(block.data(), block.data(), kStoredInfoSize))
            std::memcpy(info.data(), block.data(), info.size());
        wipe_bytes(block.data(), block.size());
    } else if (length > 0) {
        // Older files: the plain reply, only its whole blocks enciphered.
        std::memcpy(info.data(), stored.constData(), std::min(length, info.size()));
        aes_decrypt_blob(info.data(), info.data(), kOlderFormDeciphered);
    }
    WipeArray(stored);

    QByteArray net_context;
    store.ReadBytes("NetContext", net_context);
    // The copy is clamped to the array, so a longer field is cut and a shorter one leaves the
    // remaining bytes zero.
    std::memcpy(address.data(), net_context.constData(),
                std::min(static_cast<std::size_t>(net_context.size()), address.size()));
}

void EverLocatedDevicesHelper::Write(IXmlWrite& store) const {
    std::array<std::uint8_t, kStoredInfoSize> block{};
    std::memcpy(block.data(), info.data(), info.size());
    // Changed in the block and not in info, because Write is const; it has to happen before the
    // block is enciphered.
    byteorder::store_le32(block.data() + kFlagsAt, WordAt(info, kFlagsAt) & ~kKeldFlagEnciphered);
    // Nothing is written in the clear when the cipher is refused.
    if (aes_encrypt_blob(block.data(), block.data(), block.size()))
        store.WriteBuffer("Info", block.data(), block.size());
    wipe_bytes(block.data(), block.size());
    store.WriteBuffer("NetContext", address.data(), address.size());
}

EverLocatedDevices::~EverLocatedDevices() { Clear(); }

void EverLocatedDevices::Clear() {
    for (KeldDev* device : devices_) device->Release();
    devices_.clear();
}

int EverLocatedDevices::IndexOf(KeldDev* device, bool& same_record) const {
    same_record = false;
    for (int index = 0; index < devices_.size(); ++index) {
        if (devices_[index] == device) {
            same_record = true;
            return index;
        }
    }
    // A second pass, so that a record listed further down is reported as itself and not as a match
    // of an earlier entry.
    for (int index = 0; index < devices_.size(); ++index)
        if (SameDevice(devices_[index], device)) return index;
    return -1;
}

void EverLocatedDevices::ReplaceAt(int index, KeldDev* device) {
    // The new reference is taken before the old one is dropped, so the slot never holds a record
    // without its reference.
    device->AddRef();
    KeldDev* old = devices_[index];
    devices_[index] = device;
    old->Release();
}

void EverLocatedDevices::AddOrReplace(KeldDev* device) {
    if (!device) return;
    bool same_record = false;
    const int index = IndexOf(device, same_record);
    // Another AddRef here would never be released, since the list holds one reference for each
    // entry.
    if (same_record) return;
    if (index >= 0) {
        ReplaceAt(index, device);
        return;
    }
    device->AddRef();
    devices_.append(device);
}

void EverLocatedDevices::Replace(KeldDev* device) {
    if (!device) return;
    bool same_record = false;
    const int index = IndexOf(device, same_record);
    if (!same_record && index >= 0) ReplaceAt(index, device);
}

void EverLocatedDevices::Read(IXmlRead& store) {
    EverLocatedDevicesHelper helper;
    for (int index = 0;; ++index) {
        helper.Reset();
        if (!store.ReadChildAt("Device", index, helper)) return;
        // No AddRef here, unlike in AddOrReplace: the list takes over the newly created object,
        // and Clear releases it.
        auto* device = new KeldDev(std::span<const std::uint8_t, kKeldInfoReplySize>(helper.info), nullptr);
        KeldDevOrigin origin{};
        // Copied bytewise because the array is raw storage; kAddressSize is the size of this very
        // struct.
        std::memcpy(&origin, helper.address.data(), sizeof(origin));
        device->SetOrigin(origin);
        devices_.append(device);
    }
}

void EverLocatedDevices::Write(IXmlWrite& store) const {
    EverLocatedDevicesHelper helper;
    for (KeldDev* device : devices_) {
        helper.Reset();
        helper.info = device->GetInfo();
        const KeldDevOrigin origin = device->GetOrigin();
        std::memcpy(helper.address.data(), &origin, sizeof(origin));
        store.WriteChild("Device", helper);
    }
}
