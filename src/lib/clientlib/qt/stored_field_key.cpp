/*
 * Gets the process's cipher setting from a key file or from the built-in constants. Loading opens
 * and checks the file, reads it into a buffer, parses the buffer into a key and wipes the buffer;
 * the first reason for refusal found on the way ends up in the result and the log. The
 * process-wide accessor does this once and keeps the outcome, a refusal included.
 */
#include "clientlib/qt/stored_field_key.h"

#include "sys/log.h"
#include "sys/wiped_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

namespace {

// The built-in setting. Stored files of every installation without a key
// file depend on these bytes: they never change.
constexpr std::array<uint8_t, kStoredFieldKeySize> kBuiltinKey = {
    0x5b, 0x1e, 0x93, 0xc4, 0x27, 0x8a, 0xf0, 0x3d, 0x61, 0xb9, 0x0c, 0x74, 0xe2, 0x48, 0xad, 0x16,
    0x9f, 0x35, 0xd8, 0x6a, 0x02, 0xc7, 0x4e, 0xbb, 0x83, 0x29, 0xf6, 0x50, 0x1d, 0xe4, 0x7c, 0xa1};
constexpr std::array<uint8_t, kStoredFieldIvSize> kBuiltinIv = {0xd2, 0x47, 0x8e, 0x15, 0xbc, 0x60, 0x3a, 0xf9,
                                                                0x71, 0x0d, 0xa4, 0x5e, 0xc3, 0x98, 0x26, 0xeb};
constexpr std::array<uint8_t, kDeviceKeyMaskSeedCount> kBuiltinMaskSeeds = {0xa7, 0x3c, 0x59, 0xe1};

// One named value of the file. `bytes` is a view of an array in the key being filled, so that key
// must outlive the field; `seen` finds repeated and missing names.
struct Field {
    const char* name;
    std::span<uint8_t> bytes;
    bool seen = false;
};

// Also strips '\r', so a file with CRLF line ends parses like one with LF.
std::string_view trim(std::string_view text) {
    const char* blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length check comes first and keeps both digit indexes inside the text. "a7" gives 10 << 4 |
// 7 = 0xa7. On a bad digit the bytes before it are already written, so the caller must drop the
// key.
bool parse_hex(std::string_view digits, std::span<uint8_t> out) {
    if (digits.size() != out.size() * 2) return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = hex_digit(digits[2 * i]);
        const int low = hex_digit(digits[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = uint8_t(high << 4 | low);
    }
    return true;
}

std::string line_error(std::size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// Reads the whole file into `text` after checking who may change it; an
// empty string on success, else the reason for refusing it.
std::string read_key_file(const std::string& path, std::string& text, bool& missing) {
    missing = false;
    // O_NOFOLLOW makes a link as the last path component fail with ELOOP, and O_NONBLOCK keeps the
    // open from waiting when the path is a FIFO without a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        missing = errno == ENOENT;
        if (errno == ELOOP) return "it is a symbolic link";
        return std::string("it cannot be opened: ") + std::strerror(errno);
    }
    std::string refusal;
    struct stat info {};
    // Checks the open descriptor and not the path, so the file checked is the file read even if
    // the path is replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        refusal = "it is not a regular file";
    } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        refusal = "others than its owner may read or write it";
    } else if (info.st_uid != 0) {
        refusal = "it is owned by user " + std::to_string(info.st_uid) + ", not by root";
    }
    // One byte more than the limit: a file that fills all 4097 bytes is known to be too large
    // without reading further.
    text.assign(kMaxStoredFieldKeyFileSize + 1, '\0');
    std::size_t filled = 0;
    // A refusal found above skips the reading but still reaches the close below.
    while (refusal.empty() && filled < text.size()) {
        const ssize_t got = read(fd, text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) refusal = std::string("it cannot be read: ") + std::strerror(errno);
        if (got <= 0) break;
        filled += std::size_t(got);
    }
    close(fd);
    if (refusal.empty() && filled > kMaxStoredFieldKeyFileSize) {
        refusal = "it is larger than " + std::to_string(kMaxStoredFieldKeyFileSize) + " bytes";
    }
    wipe_bytes(text.data() + filled, text.size() - filled);
    text.resize(filled);
    return refusal;
}

}  // namespace

// Runs for every copy, including the temporaries that parsing and loading return by value.
StoredFieldKey::~StoredFieldKey() {
    wipe_bytes(key.data(), key.size());
    wipe_bytes(iv.data(), iv.size());
    wipe_bytes(device_key_mask_seeds.data(), device_key_mask_seeds.size());
}

StoredFieldKey builtin_stored_field_key() {
    StoredFieldKey key;
    key.key = kBuiltinKey;
    key.iv = kBuiltinIv;
    key.device_key_mask_seeds = kBuiltinMaskSeeds;
    return key;
}

StoredFieldKeyParse parse_stored_field_key(std::string_view text) {
    StoredFieldKey key;
    Field fields[] = {{"Key", key.key}, {"IV", key.iv}, {"DeviceKeyMaskSeeds", key.device_key_mask_seeds}};
    std::size_t line_number = 0;
    // Each round cuts one line off the front of `text`. Blank and comment lines count too, so the
    // number in an error matches the line in an editor.
    while (!text.empty()) {
        ++line_number;
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return {{}, line_error(line_number, "no '=' in the line")};
        const std::string_view name = trim(line.substr(0, equals));
        Field* field = nullptr;
        for (Field& candidate : fields) {
            if (name == candidate.name) field = &candidate;
        }
        // At most 40 characters of the unknown name go into the message, which keeps it short for
        // a file of the wrong kind.
        if (!field) return {{}, line_error(line_number, "unknown name '" + std::string(name.substr(0, 40)) + "'")};
        if (field->seen) return {{}, line_error(line_number, std::string(field->name) + " given twice")};
        if (!parse_hex(trim(line.substr(equals + 1)), field->bytes)) {
            return {{},
                    line_error(line_number, std::string(field->name) + " must be " +
                                                std::to_string(field->bytes.size() * 2) + " hexadecimal digits")};
        }
        field->seen = true;
    }
    // Reports the first missing name in the order of the table, whatever the order in the file.
    for (const Field& field : fields) {
        if (!field.seen) return {{}, std::string(field.name) + " is missing"};
    }
    return {key, {}};
}

StoredFieldKeyLoad load_stored_field_key(const std::string& path) {
    std::string text;
    bool missing = false;
    std::string refusal = read_key_file(path, text, missing);
    // Only ENOENT gets here; an existing file that cannot be opened carries a refusal and gets no
    // built-in key.
    if (missing) return {StoredFieldKeySource::kBuiltIn, builtin_stored_field_key(), {}};
    StoredFieldKeyParse parsed;
    if (refusal.empty()) {
        parsed = parse_stored_field_key(text);
        refusal = parsed.error;
    }
    // Wiped on success and on refusal alike, since a refused file may have been read already. The
    // error text is a string of its own and survives this.
    wipe_bytes(text.data(), text.size());
    if (!refusal.empty()) {
        HV_LOG(LOG_LEVEL_FAULT, "Stored-field key file %s refused: %s; no enciphered field is read or written",
               path.c_str(), refusal.c_str());
        return {StoredFieldKeySource::kRefused, std::nullopt, refusal};
    }
    return {StoredFieldKeySource::kInstalled, parsed.key, {}};
}

const std::optional<StoredFieldKey>& stored_field_key() {
    // Initialised once, even when several threads call first at the same time. A key file added or
    // corrected later takes effect only when the process starts again.
    static const std::optional<StoredFieldKey> key = load_stored_field_key(kStoredFieldKeyPath).key;
    return key;
}
