// The seeds of the device-key mask, as installed with the stored-field key.
// None while the key file is refused: then no configuration block or setup
// password is enciphered or deciphered at all, never with other seeds.
#pragma once

#include <optional>
#include <string>

#include "clientlib/keld_device_key_mask.h"

// From the key file at `path`: the built-in seeds when there is no file.
std::optional<KeldMaskSeeds> load_keld_mask_seeds(const std::string& path);

// The process's setting (the stored-field key read once).
std::optional<KeldMaskSeeds> keld_mask_seeds();
