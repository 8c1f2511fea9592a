/*
 * Filters messages by level and category, builds one bounded line for each, and hands it to a
 * single output. The narrow and the wide path put together the same kind of prefix and meet again
 * in output(), which picks the sink, standard output or syslog. Settings are plain globals without
 * a lock, so they are to be in place before other threads log.
 */
#include "log.h"

#include <syslog.h>

#include <cstdio>
#include <cstring>

namespace {

// Indexed by the level number, so the order must follow the level values and end with
// LOG_LEVEL_FAULT.
const char* const kLevelNames[] = {"VERBOSE", "DEBUG", "VERBOSE ERROR", "INFO", "WARN", "ERROR", "FAULT"};

// Written at start-up, read without a lock (as the daemon always did).
int g_threshold = 0;
bool g_categories[kLogCategoryCount] = {};
bool g_to_stdout = false;
char g_ident[32] = {};
LogSink g_sink = nullptr;
void* g_sink_context = nullptr;

bool passes_filter(int level, int category) {
    if (level < g_threshold) return false;
    // The range check comes before the array access; a message with an unknown category is
    // dropped.
    if (category < 0 || category >= kLogCategoryCount) return false;
    return g_categories[category];
}

// Appends formatted text at `used`, never past the buffer; returns the new length.
size_t append(char* buffer, size_t used, const char* format, ...) __attribute__((format(printf, 3, 4)));
size_t append(char* buffer, size_t used, const char* format, ...) {
    // kLogLineSize - 1 is the place of the terminator and stands for "full", so further appends
    // leave the buffer alone.
    if (used >= kLogLineSize - 1) return kLogLineSize - 1;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer + used, kLogLineSize - used, format, args);
    va_end(args);
    if (n < 0) return used;
    size_t end = used + static_cast<size_t>(n);
    // vsnprintf returns the length the whole text would have had, which may lie beyond the buffer,
    // so it is capped.
    return end < kLogLineSize - 1 ? end : kLogLineSize - 1;
}

void output(const char* line) {
    // A sink takes precedence over both other outputs.
    if (g_sink) {
        g_sink(line, g_sink_context);
    } else if (g_to_stdout) {
        printf("%s:%s\n", g_ident, line);
        fflush(stdout);
    } else {
        // Everything goes out at one syslog priority; the real level is only in the text. The
        // fixed format keeps percent signs in the line from being interpreted.
        syslog(LOG_WARNING, "%s", line);
    }
}

}  // namespace

const char* log_level_name(int level) {
    if (level < 0 || level > LOG_LEVEL_FAULT) return "UNKNOWN";
    return kLevelNames[level];
}

void log_open(const char* ident, bool to_stdout, int threshold) {
    g_to_stdout = to_stdout;
    if (to_stdout) {
        snprintf(g_ident, sizeof g_ident, "%s", ident ? ident : "");
    } else {
        // openlog may keep the pointer instead of a copy, so ident has to stay valid while syslog
        // is in use. The branch above copies the text, cut to 31 characters.
        openlog(ident, LOG_PID, LOG_LOCAL7);
    }
    g_threshold = threshold;
    // Opening leaves only category 0 on, so other categories have to be enabled afterwards.
    log_disable_all_categories();
    g_categories[0] = true;
}

void log_close() {
    if (!g_to_stdout) closelog();
}

void log_printf(const char* file, int line, int level, int category, const char* format, ...) {
    if (!passes_filter(level, category)) return;
    va_list args;
    va_start(args, format);
    log_write(file, line, level, category, format, args);
    va_end(args);
}

void log_write(const char* file, int line, int level, int category, const char* format, va_list args) {
    // Repeated here because callers can come in with a va_list directly, without log_printf.
    if (!passes_filter(level, category)) return;
    char buffer[kLogLineSize];
    buffer[0] = '\0';
    // Level 3 gives "INFO:" in category 0 and "INFO[5]:" in category 5.
    size_t used = category == 0
                      ? append(buffer, 0, "%s:", log_level_name(level))
                      : append(buffer, 0, "%s[%lu]:", log_level_name(level), static_cast<unsigned long>(category));
    // Levels up to LOG_LEVEL_VERBOSE_ERROR also carry the file and line; those above get just a
    // space.
    if (level > LOG_LEVEL_VERBOSE_ERROR) {
        used = append(buffer, used, " ");
    } else {
        used = append(buffer, used, "%s:%d: ", file ? file : "(null)", line);
    }
    if (used < kLogLineSize - 1) vsnprintf(buffer + used, kLogLineSize - used, format, args);
    buffer[kLogLineSize - 1] = '\0';
    output(buffer);
}

void log_write_wide(const char* file, int line, int level, int category, const wchar_t* format, va_list args) {
    if (!passes_filter(level, category)) return;
    wchar_t wide[kLogLineSize];
    wide[0] = L'\0';
    size_t used = 0;
    // In a wide format %s takes a narrow string, so the level and file names can be passed as they
    // are. After a cut, used marks the buffer as full and later calls do nothing.
    auto append_wide = [&](const wchar_t* fmt, auto... values) {
        if (used >= kLogLineSize - 1) return;
        int n = swprintf(wide + used, kLogLineSize - used, fmt, values...);
        // swprintf reports -1 when the text was cut; the buffer is then full.
        used = n < 0 ? kLogLineSize - 1 : used + static_cast<size_t>(n);
    };
    if (category == 0) {
        append_wide(L"%s:", log_level_name(level));
    } else {
        append_wide(L"%s[%u]:", log_level_name(level), static_cast<unsigned>(category));
    }
    if (level > LOG_LEVEL_VERBOSE_ERROR) {
        append_wide(L" ");
    } else {
        append_wide(L"%s", file ? file : "(null)");
        append_wide(L":%d: ", line);
    }
    if (used < kLogLineSize - 1) {
        va_list copy;
        // Formatting consumes the copy, so the caller's args are not advanced.
        va_copy(copy, args);
        int n = vswprintf(wide + used, kLogLineSize - used, format, copy);
        va_end(copy);
        if (n < 0) {
            // Cut: vswprintf leaves the contents unspecified, so fill what fits by hand.
            wide[kLogLineSize - 1] = L'\0';
        }
    }
    wide[kLogLineSize - 1] = L'\0';
    char narrow[kLogLineSize];
    size_t i = 0;
    for (; i < kLogLineSize - 1 && wide[i] != L'\0'; ++i) {
        // Keeps the low 8 bits of each character: U+00E9 becomes byte E9, and U+0141 becomes 41,
        // the letter A.
        narrow[i] = static_cast<char>(static_cast<unsigned char>(wide[i] & 0xFF));
    }
    narrow[i] = '\0';
    output(narrow);
}

void log_set_threshold(int threshold) { g_threshold = threshold; }
int log_get_threshold() { return g_threshold; }
// Looks at the threshold alone; a message at an enabled level is still dropped when its category
// is off.
bool log_level_enabled(int level) { return level >= g_threshold; }
const char* log_threshold_name() { return log_level_name(g_threshold); }

void log_enable_category(int category) {
    if (category >= 0 && category < kLogCategoryCount) g_categories[category] = true;
}
void log_disable_category(int category) {
    if (category >= 0 && category < kLogCategoryCount) g_categories[category] = false;
}
void log_enable_all_categories() {
    for (bool& on : g_categories) on = true;
}
void log_disable_all_categories() {
    for (bool& on : g_categories) on = false;
}

// A null sink returns output to standard output or syslog, as chosen in log_open.
void log_set_sink(LogSink sink, void* context) {
    g_sink = sink;
    g_sink_context = context;
}
