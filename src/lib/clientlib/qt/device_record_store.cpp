// The stored form of a device record (the device lists' files): the
// information and the configuration blocks enciphered, then the server
// groups and the profiles.
#include "clientlib/qt/device_record.h"

#include "byteorder/little_endian.h"
#include "clientlib/qt/stored_field_cipher.h"
#include "sys/log.h"
#include "sys/wiped_buffer.h"

#include <algorithm>
#include <vector>

namespace {

// The stored sizes are multiples of 16, the AES block size (304 is 19 blocks), and leave room for
// zeros after the data. Changing one changes the file format: older files would then be read with
// a size warning.
constexpr std::size_t kStoredInfoSize = 304;
constexpr std::size_t kStoredP610Size = 2736;
constexpr std::size_t kStoredZ610Size = 4256;
constexpr std::size_t kNameAt = offsetof(KeldInfoReply, host_name);

// `plain` padded with zeros to `stored_size`, enciphered and written.
void write_enciphered(IXmlWrite& store, const char* tag, std::span<const std::uint8_t> plain, std::size_t stored_size) {
    // `plain` must fit into `stored_size`, as the copy has no bound of its own.
    std::vector<std::uint8_t> buffer(stored_size, 0);
    std::copy(plain.begin(), plain.end(), buffer.begin());
    // Enciphered in place. Without a key the element is left out and the caller goes on with the
    // rest of the record, so plain bytes do not reach the file.
    if (aes_encrypt_blob(buffer.data(), buffer.data(), buffer.size())) {
        store.WriteBuffer(tag, buffer.data(), buffer.size());
    } else {
        HV_LOG(LOG_LEVEL_ERROR, "Device record field %s not stored: no stored-field key", tag);
    }
    wipe_bytes(buffer.data(), buffer.size());
}

// The deciphered value of `tag`, `stored_size` bytes, or none when the
// element is missing. A value of another size is deciphered in the whole
// blocks it has up to `stored_size`; the rest is zero.
std::optional<std::vector<std::uint8_t>> read_enciphered(IXmlRead& store, const char* tag, std::size_t stored_size) {
    QByteArray stored;
    store.ReadBytes(tag, stored);
    if (stored.isEmpty()) return std::nullopt;
    const std::size_t size = static_cast<std::size_t>(stored.size());
    if (size != stored_size) {
        HV_LOG(LOG_LEVEL_WARN, "Stored device field %s has %zu bytes instead of %zu", tag, size, stored_size);
    }
    // Rounded down to whole blocks: of 300 bytes where 304 are expected, 288 are deciphered and
    // the last 16 bytes of the result stay zero. A value of 320 bytes is cut to 304.
    const std::size_t whole = std::min(size, stored_size) / kStoredFieldBlockSize * kStoredFieldBlockSize;
    std::vector<std::uint8_t> buffer(stored_size, 0);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(stored.constData()), whole, buffer.begin());
    wipe_bytes(stored.data(), stored.size());
    // Without a key the result is the same as for a missing element, so the caller keeps the block
    // it already has.
    if (!aes_decrypt_blob(buffer.data(), buffer.data(), whole)) {
        HV_LOG(LOG_LEVEL_ERROR, "Stored device field %s not read: no stored-field key", tag);
        wipe_bytes(buffer.data(), buffer.size());
        return std::nullopt;
    }
    return buffer;
}

}  // namespace

void KeldDev::Write(IXmlWrite& store) const {
    // Works on a copy, so that the record's current name can replace the reported host name
    // without touching `info_`.
    std::array<std::uint8_t, kKeldInfoReplySize> info = info_;
    // The whole field is cleared first, or a shorter name would keep the tail of the old one. A
    // name that fills the field is stored without a closing zero.
    std::fill_n(info.begin() + kNameAt, kKeldNameSize, std::uint8_t{0});
    const QByteArray name = name_.toLatin1().left(static_cast<int>(kKeldNameSize));
    std::copy(name.begin(), name.end(), info.begin() + kNameAt);
    write_enciphered(store, "Info", info, kStoredInfoSize);
    wipe_bytes(info.data(), info.size());

    const std::uint32_t model = GetModelCode();
    if (model == kKeldModelP610 && IsNewStyleP610()) {
        std::vector<std::uint8_t> block(p610_block_.begin(), p610_block_.end());
        // The form word goes into the four bytes right after the block, little-endian, which is
        // where Read looks for it.
        block.resize(kP610BlockSize + 4);
        byteorder::store_le32(block.data() + kP610BlockSize, p610_form_);
        write_enciphered(store, "P610", block, kStoredP610Size);
        wipe_bytes(block.data(), block.size());
    } else if (model == kKeldModelZ610) {
        write_enciphered(store, "Z610", z610_block_, kStoredZ610Size);
    }
    if (HasProfilesOfOne()) {
        // The flag is written even when it is false; Read uses it to decide whether to look for
        // groups at all.
        store.WriteBool("ServerGroupsSupported", server_groups_known_);
        if (server_groups_known_) {
            for (const KeldSrvGroup& group : server_groups_) store.WriteChild("ServerGroup", group);
        }
        profiles_.SetCount(1);
    }
    store.WriteChild("P410P420", profiles_);
}

// The information comes first, because the model code asked for after parsing decides which
// configuration block is looked for. A missing element leaves the matching member as it was, and
// parsing then runs on the information already held.
void KeldDev::Read(IXmlRead& store) {
    if (auto info = read_enciphered(store, "Info", kStoredInfoSize)) {
        std::copy_n(info->begin(), kKeldInfoReplySize, info_.begin());
        wipe_bytes(info->data(), info->size());
    }
    // The stored setup password is plain already, whatever the flags say.
    ParseInfoWith(false);

    const std::uint32_t model = GetModelCode();
    if (model == kKeldModelP610 && IsNewStyleP610()) {
        if (auto block = read_enciphered(store, "P610", kStoredP610Size)) {
            std::copy_n(block->begin(), kP610BlockSize, p610_block_.begin());
            // A stored block cut short before this word gives form 0, from the zero padding.
            p610_form_ = byteorder::load_le32(block->data() + kP610BlockSize);
            wipe_bytes(block->data(), block->size());
        }
    } else if (model == kKeldModelZ610) {
        if (auto block = read_enciphered(store, "Z610", kStoredZ610Size)) {
            std::copy_n(block->begin(), kZ610BlockSize, z610_block_.begin());
            wipe_bytes(block->data(), block->size());
        }
    }
    if (HasProfilesOfOne()) {
        // Cleared first, so that reading into a used record does not add to its old groups.
        server_groups_.clear();
        server_groups_known_ = store.ReadBool("ServerGroupsSupported");
        if (server_groups_known_) {
            // The file holds no count: the groups end at the first index that cannot be read.
            for (int i = 0;; ++i) {
                KeldSrvGroup group;
                if (!store.ReadChildAt("ServerGroup", i, group)) break;
                server_groups_.append(group);
            }
        }
        profiles_.SetCount(1);
    }
    store.ReadChild("P410P420", profiles_);
}
