/*
 * Keeps the display modules loaded into the daemon and finds them by name. Find answers from
 * entries_ when it can and otherwise calls Load, which checks the name, opens the library, runs
 * its entry point and records the result. The ops pointers handed out come from the libraries, so
 * they must not be used once the destructor has closed the handles.
 */
#include "dm_modules.h"

#include <dlfcn.h>
#include <syslog.h>

#include "dm_config.h"

ModuleRegistry::ModuleRegistry(std::string directory, DmEventRoutine event_routine)
    : directory_(std::move(directory)), event_routine_(event_routine) {}

ModuleRegistry::~ModuleRegistry() {
    for (Entry& entry : entries_) dlclose(entry.handle);
}

int ModuleRegistry::Load(const std::string& name, int argc, char** argv, bool is_default) {
    // The name comes from a file in the working directory or from any bus
    // caller; only a plain name may become a path that root loads code from.
    if (!is_plain_module_name(name)) {
        syslog(LOG_ERR, "Module name refused: not a plain name");
        return -1;
    }
    std::string path = directory_ + "/module_" + name + ".so";
    void* handle = dlopen(path.c_str(), RTLD_LAZY);
    if (!handle) {
        syslog(LOG_ERR, "Unable to load module %s: %s", name.c_str(), dlerror());
        return -1;
    }
    auto init = reinterpret_cast<dm_init_function>(dlsym(handle, DM_INIT_SYMBOL));
    dm_module_ops* ops = init ? init(argc, argv) : nullptr;
    if (!ops || !ops->start) {
        syslog(LOG_ERR, "Module %s has no usable %s", name.c_str(), DM_INIT_SYMBOL);
        dlclose(handle);
        return -1;
    }
    // Written once the entry point has returned, so the routine is not yet in place while the
    // module initialises itself.
    ops->event = event_routine_;
    entries_.push_back({name, ops, handle, is_default});
    if (is_default) default_ = ops;
    syslog(LOG_INFO, "Display manager load %s module successfully.", name.c_str());
    return 0;
}

dm_module_ops* ModuleRegistry::Lookup(const std::string& name) const {
    for (const Entry& entry : entries_) {
        if (entry.name == name) return entry.ops;
    }
    return nullptr;
}

dm_module_ops* ModuleRegistry::Find(const char* mode) {
    if (!mode || !*mode) return default_;
    if (dm_module_ops* ops = Lookup(mode)) return ops;
    // A failed load leaves no entry behind, so the next request for that name tries again.
    if (Load(mode, 0, nullptr, false) != 0) return nullptr;
    return Lookup(mode);
}
