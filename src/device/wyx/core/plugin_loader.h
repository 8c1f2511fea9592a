// Finds the slot plug-ins in the plug-in folder beside the program and fills
// the context's slot managers with their entry points.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client_context.h"
#include "device_log.h"

namespace wyx {

constexpr std::size_t kMaxPluginPaths = 20;
constexpr const char* kPluginFolderName = "plugins";

struct PluginLoadReport {
    int result = 0;                       // 0, or -1 when the folder could not be listed
    std::vector<std::string> registered;  // resolved paths, in the order they took their slots
};

// The plug-in folder beside the running program (from /proc/self/exe).
std::optional<std::string> program_plugin_folder();

// The path of the plain file `name` inside `folder`; empty for a name that
// could lead out of it (a '/', "." or "..").
std::optional<std::string> plugin_path(const std::string& folder, const std::string& name);

// load_managers: every "*.so" of `folder` (the first 20 in name order, each
// resolved file once); a plug-in that cannot be resolved, opened or lacks an
// entry point leaves its slot empty and the others load. Later files take
// a slot from earlier ones.
PluginLoadReport load_managers(DeviceLog& log, const std::string& folder, bool usb_enabled,
                               slot_manager (&slots)[kSlotCount]);

// The protection defaults before `init`: only slot 2 is protected.
void set_slot_defaults(slot_manager (&slots)[kSlotCount]);

}  // namespace wyx
