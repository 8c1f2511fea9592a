/*
 * Turns the key file into the system secret through an MD5 over the bytes read, and reports which
 * of three outcomes occurred. A refusal is tested before a missing file, and in both cases
 * set_device_system_secret is not called.
 */
#include "device_key_material.h"

#include "dev_digest.h"
#include "session_crypt.h"

#include "linkwire/key_material_file.h"

#include <array>
#include <cstdint>

namespace wyx {

DeviceKeyLoad load_device_key_material(const std::string& path) {
    std::array<uint8_t, linkwire::kMaxKeyMaterialSize + 1> material{};
    const linkwire::KeyMaterialRead read = linkwire::ReadKeyMaterialFile(path, material, linkwire::kMaxKeyMaterialSize);
    DeviceKeyLoad load;
    if (!read.refusal.empty()) {
        load = {DeviceKeySource::kRefused, read.refusal};
    } else if (!read.missing) {
        uint8_t secret[16];
        dev_md5 md;
        dev_md5_begin(md);
        dev_md5_add(md, material.data(), read.size);
        dev_md5_end(md, secret);
        set_device_system_secret(secret);
        dev_wipe(secret, sizeof secret);
        load.source = DeviceKeySource::kInstalled;
    }
    // Wiped on each path, a refusal included, since bytes may already have been read.
    dev_wipe(material.data(), material.size());
    return load;
}

}  // namespace wyx
