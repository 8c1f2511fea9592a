// The installation's setting for enciphered fields of stored files: the
// AES-256 key and IV of every enciphered field, and the four seed bytes of
// the device-key mask of the device protocol. One root-only file holds all
// three for the daemon and the console; without the file the built-in
// defaults apply. Files written with one setting can be read only with the
// same, so the values must never change once files exist.
//
// File form, one value a line, each exactly once, hexadecimal digits:
//   # comment
//   Key = <64 digits>
//   IV = <32 digits>
//   DeviceKeyMaskSeeds = <8 digits>
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr const char* kStoredFieldKeyPath = "/etc/halvermoot/storedfield.key";
constexpr std::size_t kStoredFieldKeySize = 32;
constexpr std::size_t kStoredFieldIvSize = 16;
constexpr std::size_t kDeviceKeyMaskSeedCount = 4;
constexpr std::size_t kMaxStoredFieldKeyFileSize = 4096;

struct StoredFieldKey {
    std::array<uint8_t, kStoredFieldKeySize> key{};
    std::array<uint8_t, kStoredFieldIvSize> iv{};
    std::array<uint8_t, kDeviceKeyMaskSeedCount> device_key_mask_seeds{};

    StoredFieldKey() = default;
    StoredFieldKey(const StoredFieldKey&) = default;
    StoredFieldKey& operator=(const StoredFieldKey&) = default;
    ~StoredFieldKey();
};

StoredFieldKey builtin_stored_field_key();

struct StoredFieldKeyParse {
    std::optional<StoredFieldKey> key;
    std::string error;  // names the line and the fault, never a value
};

// The key file's text; a bad line, an unknown, repeated or missing name, or
// a value of the wrong length or with other than hexadecimal digits is an
// error.
StoredFieldKeyParse parse_stored_field_key(std::string_view text);

enum class StoredFieldKeySource {
    kBuiltIn,    // no key file
    kInstalled,  // from the key file
    kRefused,    // a key file that cannot be trusted or parsed: no key at all
};

struct StoredFieldKeyLoad {
    StoredFieldKeySource source = StoredFieldKeySource::kBuiltIn;
    std::optional<StoredFieldKey> key;  // none when refused
    std::string reason;                 // why the file was refused
};

// Reads the key file at `path`. Only a missing file gives the built-in
// defaults. A file that is a link or no regular file, that others than its
// owner may read or write, that root does not own, that cannot be read, is
// larger than kMaxStoredFieldKeyFileSize or does not parse is refused and
// logged as a fault: never is another key used in its place.
StoredFieldKeyLoad load_stored_field_key(const std::string& path);

// The process's setting, read from kStoredFieldKeyPath on first use and kept;
// none while that file is refused.
const std::optional<StoredFieldKey>& stored_field_key();
