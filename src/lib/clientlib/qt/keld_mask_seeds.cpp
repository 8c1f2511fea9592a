/*
 * Takes the device-key mask's seeds out of the stored-field key, either the one at a given path or
 * the process's own, and passes on its absence as no seeds.
 */
#include "clientlib/qt/keld_mask_seeds.h"

#include "clientlib/qt/stored_field_key.h"

static_assert(kDeviceKeyMaskSeedCount == std::tuple_size_v<KeldMaskSeeds>);

namespace {

std::optional<KeldMaskSeeds> seeds_of(const std::optional<StoredFieldKey>& key) {
    if (!key) return std::nullopt;
    return key->device_key_mask_seeds;
}

}  // namespace

std::optional<KeldMaskSeeds> load_keld_mask_seeds(const std::string& path) {
    return seeds_of(load_stored_field_key(path).key);
}

std::optional<KeldMaskSeeds> keld_mask_seeds() { return seeds_of(stored_field_key()); }
