// The display manager's configuration: which module is the default one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kDmConfigLineMax = 254;  // longer lines are read in pieces
constexpr size_t kDmModuleNameMax = 254;

// The value of the last "module=" line, or nullopt when there is none or the
// last one is empty.
std::optional<std::string> parse_dm_config(FILE* file);

// Maps the first line of the system's default-display-manager file (a
// program path) to a module; nullopt for an unknown program.
std::optional<std::string> module_for_display_manager(std::string_view program_path);

// The first of `config_paths` that opens decides; when none opens, the
// program named in `fallback_path` does. A file that is not root's, or that
// group or others may write, is skipped (logged).
std::optional<std::string> read_dm_config(const std::vector<std::string>& config_paths,
                                          const std::string& fallback_path);

// A module name becomes part of a library path that root loads, so it must
// be a plain name: letters, digits, '_', '-' and '.', no "..", not empty.
bool is_plain_module_name(std::string_view name);
