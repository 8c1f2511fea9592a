/*
 * Fills a settings record from a key file in two passes. The first stores each value that can be
 * read and starts its report line; the second holds all values against their bounds, resets those
 * outside and appends the verdict. When the file cannot be loaded the first pass is skipped, so
 * each line holds just the verdict on the default.
 */
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "streaming_settings.h"

namespace {

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};

// Cuts the text at 199 characters. The arguments go straight to snprintf, so strings must be
// passed as char pointers.
std::string format_line(const char* format, auto... args) {
    char line[kStreamingReportLineSize];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

// Keeps the joined line within 199 characters; after a very long library error the note is what
// gets cut.
void append_note(std::string& line, const std::string& note) {
    line = (line + note).substr(0, kStreamingReportLineSize - 1);
}

}  // namespace

int streaming_config_load(StreamingSettings& record, StreamingLoadReport& report, const std::string& path) {
    const auto& keys = streaming_keys();
    const StreamingSettings defaults = streaming_defaults();
    // The defaults go in first, so a key that cannot be read simply keeps its own. Only the values
    // are copied, which leaves the loaded word alone.
    std::memcpy(record.value, defaults.value, sizeof record.value);
    report = StreamingLoadReport{};

    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    GError* raw_error = nullptr;
    const bool read = g_key_file_load_from_file(
        file.get(), path.c_str(), GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), &raw_error);
    std::unique_ptr<GError, ErrorDeleter> load_error(raw_error);
    if (!read) {
        report.load_error = load_error ? load_error->message : "cannot load " + path;
    } else {
        for (size_t i = 0; i < kStreamingKeyCount; ++i) {
            GError* key_error = nullptr;
            const int value = g_key_file_get_integer(file.get(), kStreamingGroup, keys[i].key, &key_error);
            std::string note;
            // The error decides and not the value: the library returns 0 on failure, and 0 is also
            // a valid setting for many keys.
            if (key_error) {
                report.errors[i] = key_error->message;
                note = key_error->message;
                g_error_free(key_error);
            } else {
                record.value[i] = value;
                note = value == keys[i].default_value
                           ? "OK"
                           : format_line("Overwritten, default is %d", keys[i].default_value);
            }
            // Shows the value before the bounds check, so blocksize=20000 is reported as 20000
            // although 64000 is stored in the end.
            report.lines[i] =
                format_line("%s.%-20s=%7d (%s)", kStreamingGroup, keys[i].key, record.value[i], note.c_str());
        }
    }

    for (size_t i = 0; i < kStreamingKeyCount; ++i) {
        if (record.value[i] >= keys[i].minimum && record.value[i] <= keys[i].maximum) {
            append_note(report.lines[i], " (Passed)");
        } else {
            record.value[i] = keys[i].default_value;
            append_note(report.lines[i], format_line(" (Out of bounds, set to %d)", keys[i].default_value));
        }
    }
    std::memcpy(record.scaler_name, defaults.scaler_name, sizeof record.scaler_name);
    return read ? 1 : 0;
}
