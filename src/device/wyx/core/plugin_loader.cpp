/*
 * Finds the *.so files in a folder, opens them and copies their six entry points into the slot
 * that each library's cap names. load_managers first empties the slots, then collects the resolved
 * paths, then loads them one by one; a library that fails is logged and the others still load.
 * Registered libraries stay open because the slots point into them.
 */
#include "plugin_loader.h"

#include <dlfcn.h>
#include <glob.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace wyx {

namespace {

constexpr int kInputSlot = 2;

// Looks up the six entry points in their order; the name of the first one
// missing, or null when all are there.
const char* find_entry_points(void* library, slot_manager& found) {
    // The order here must match the symbol indexes used below. `found` is filled only once all six
    // names are resolved.
    const char* names[] = {"cap", "init", "run", "stop", "dispatch", "sass"};
    void* symbols[std::size(names)] = {};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        symbols[i] = dlsym(library, names[i]);
        if (!symbols[i]) return names[i];
    }
    found.cap = static_cast<const PluginCap*>(symbols[0]);
    found.init = reinterpret_cast<PluginInitFn>(symbols[1]);
    found.run = reinterpret_cast<PluginRunFn>(symbols[2]);
    found.stop = reinterpret_cast<PluginStopFn>(symbols[3]);
    found.dispatch = reinterpret_cast<PluginDispatchFn>(symbols[4]);
    found.sass = reinterpret_cast<PluginSassFn>(symbols[5]);
    return nullptr;
}

void load_one(DeviceLog& log, const std::string& path, slot_manager (&slots)[kSlotCount], PluginLoadReport& report) {
    // Lazy binding resolves functions at their first call, so a missing one may show up only then
    // and not here.
    void* library = dlopen(path.c_str(), RTLD_LAZY);
    if (!library) {
        log.Log(1, "(%s) error dlopen %s:  %s\n", "load_managers", path.c_str(), dlerror());
        return;
    }
    slot_manager found{};
    if (const char* missing = find_entry_points(library, found)) {
        log.Log(1, "(%s) error dlsym %s of %s:  %s\n", "load_managers", missing, path.c_str(), "symbol not found");
        dlclose(library);
        return;
    }
    const uint32_t slot = found.cap->slot;
    // The number comes from the library, so it is checked before it indexes the slots.
    if (slot >= uint32_t(kSlotCount)) {
        log.Log(1, "(%s) Invalid slot number %s\n", "load_managers", path.c_str());
        dlclose(library);
        return;
    }
    // Copied field by field so that the slot's cipher index and protection flags are kept.
    slot_manager& manager = slots[slot];
    manager.init = found.init;
    manager.run = found.run;
    manager.stop = found.stop;
    manager.dispatch = found.dispatch;
    manager.sass = found.sass;
    manager.cap = found.cap;  // last: the slot counts as present from here on
    report.registered.push_back(path);
    log.Log(1, "(%s) %s registered in slot %u\n", "load_managers", path.c_str(), slot);
}

}  // namespace

std::optional<std::string> program_plugin_folder() {
    char self[PATH_MAX];
    // readlink adds no terminator, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::nullopt;
    std::string program(self, std::size_t(n));
    const auto slash = program.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    // The folder follows the program file, not the working directory: /opt/wyx/wyx gives /opt/wyx/
    // plus the folder name.
    return program.substr(0, slash + 1) + kPluginFolderName;
}

// Accepts a single path component only, so the result always names an entry directly in the
// folder.
std::optional<std::string> plugin_path(const std::string& folder, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    return folder + "/" + name;
}

PluginLoadReport load_managers(DeviceLog& log, const std::string& folder, bool usb_enabled,
                               slot_manager (&slots)[kSlotCount]) {
    PluginLoadReport report;
    for (slot_manager& slot : slots) slot.cap = nullptr;

    glob_t found{};
    // Only names are globbed; the folder is ours, never a path from a peer.
    std::string pattern = folder;
    // The backslash comes first, or the ones inserted for the other characters would be escaped
    // again. Stepping by 2 skips the inserted backslash and its character: /a[1] becomes /a\[1].
    for (const char special : std::string("\\*?[")) {
        for (std::size_t at = pattern.find(special); at != std::string::npos; at = pattern.find(special, at + 2)) {
            pattern.insert(at, 1, '\\');
        }
    }
    pattern += "/*.so";
    // When nothing matches, `listed` is not 0, the loop below is skipped and the report stays
    // empty. glob sorts its results, so the load order follows the names.
    const int listed = glob(pattern.c_str(), 0, nullptr, &found);
    if (listed == GLOB_NOSPACE) {
        log.Log(1, "(%s) glob ./plugins/*.so out of memory\n", "load_managers");
        globfree(&found);
        report.result = -1;
        return report;
    }
    std::vector<std::string> kept;
    for (std::size_t i = 0; listed == 0 && i < std::min<std::size_t>(found.gl_pathc, kMaxPluginPaths); ++i) {
        const char* name = std::strrchr(found.gl_pathv[i], '/');
        const auto path = plugin_path(folder, name ? name + 1 : found.gl_pathv[i]);
        if (!path) continue;
        char resolved[PATH_MAX];
        if (!realpath(path->c_str(), resolved)) {
            // One broken entry leaves its slot empty; the others still load.
            log.Log(1, "(%s) realpath %s: %s\n", "load_managers", path->c_str(), std::strerror(errno));
            continue;
        }
        // Compared after resolving, so two links to the same file load it once.
        if (std::find(kept.begin(), kept.end(), resolved) == kept.end()) kept.emplace_back(resolved);
    }
    globfree(&found);

    for (const std::string& path : kept) {
        log.Log(2, "%s\n", path.c_str());
        if (!usb_enabled && path.find("usb.so") != std::string::npos) {
            log.Log(1, "(%s) USB skipped\n", "load_managers");
            continue;
        }
        load_one(log, path, slots, report);
    }
    return report;
}

// Only the input slot starts protected, in both directions. The entry points are left alone, so
// this can run before or after load_managers.
void set_slot_defaults(slot_manager (&slots)[kSlotCount]) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        slots[slot].cipher_index = 0;
        slots[slot].receive_protected = slot == kInputSlot;
        slots[slot].send_protected = slot == kInputSlot;
    }
}

}  // namespace wyx
