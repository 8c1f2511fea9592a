/*
 * Picks the default display module's name and decides which names may become part of a library
 * path. read_dm_config takes the first configuration file that open_trusted_config accepts and
 * hands it to parse_dm_config; only when none is accepted does the program named in the fallback
 * file choose, through module_for_display_manager. The name returned has not been checked yet:
 * ModuleRegistry::Load passes it to is_plain_module_name before it builds a path.
 */
#include "dm_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

struct ProgramModule {
    const char* program;
    const char* module;
};
constexpr ProgramModule kDefaultModules[] = {
    {"gdm", "gdm230"},
    {"lightdm", "xdmcp"},
    {"kdm", "xdmcp"},
};

// A value ends at the first character outside this range, so "module=xdmcp \r\n" yields "xdmcp",
// while "module= xdmcp" yields an empty value.
bool is_value_char(char c) { return c >= '!' && c <= 'z'; }

void strip_newline(char* line) { line[strcspn(line, "\r\n")] = '\0'; }

// The file names the library root loads, and the first one is looked for in
// the working directory: only a file that nobody but root can have written
// counts.
FILE* open_trusted_config(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // The checks look at the open descriptor, not the path, so they hold for the very file that is
    // read even if the path is replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH))) {
        syslog(LOG_WARNING, "Configuration file %s ignored: not a root-owned file that only root may write",
               path.c_str());
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "re");
    // On success the stream owns the descriptor, and the caller's fclose closes both.
    if (!file) close(fd);
    return file;
}

}  // namespace

std::optional<std::string> parse_dm_config(FILE* file) {
    std::string module;
    char line[kDmConfigLineMax + 1];
    while (fgets(line, sizeof line, file)) {
        if (line[0] == ';') continue;
        const char* equals = strchr(line, '=');
        if (!equals) continue;
        // The key must match exactly: "module =gdm230" or an indented line is passed over.
        if (std::string_view(line, static_cast<size_t>(equals - line)) != "module") continue;
        const char* value = equals + 1;
        size_t length = 0;
        while (value[length] && is_value_char(value[length])) ++length;
        module.assign(value, length);  // the last "module" line wins, an empty one too
    }
    if (module.empty()) return std::nullopt;
    return module;
}

std::optional<std::string> module_for_display_manager(std::string_view program_path) {
    size_t slash = program_path.rfind('/');
    std::string_view program = slash == std::string_view::npos ? program_path : program_path.substr(slash + 1);
    for (const ProgramModule& entry : kDefaultModules) {
        if (program == entry.program) return entry.module;
    }
    return std::nullopt;
}

std::optional<std::string> read_dm_config(const std::vector<std::string>& config_paths,
                                          const std::string& fallback_path) {
    for (const std::string& path : config_paths) {
        FILE* file = open_trusted_config(path);
        if (!file) continue;
        std::optional<std::string> module = parse_dm_config(file);
        fclose(file);
        // An accepted file without a module ends the search with nullopt; neither the later paths
        // nor the fallback are tried.
        return module;
    }
    FILE* file = fopen(fallback_path.c_str(), "re");
    if (!file) return std::nullopt;
    char line[kDmConfigLineMax + 1];
    bool read = fgets(line, sizeof line, file) != nullptr;
    fclose(file);
    if (!read) return std::nullopt;
    strip_newline(line);
    return module_for_display_manager(line);
}

bool is_plain_module_name(std::string_view name) {
    if (name.empty() || name.size() > kDmModuleNameMax) return false;
    // Single dots are allowed below, so "a.b" passes and "a..b" does not.
    if (name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-' || c == '.';
        if (!plain) return false;
    }
    return true;
}
