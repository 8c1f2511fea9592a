// Loaded display modules, in load order. A module stays loaded until the
// daemon ends.
#pragma once

#include <string>
#include <vector>

#include "dm_module.h"

using DmEventRoutine = void (*)(int event, char* display_id);

class ModuleRegistry {
public:
    // Modules are looked for as "<directory>/module_<name>.so"; every loaded
    // module gets `event_routine` as its event word.
    ModuleRegistry(std::string directory, DmEventRoutine event_routine);
    ~ModuleRegistry();
    ModuleRegistry(const ModuleRegistry&) = delete;
    ModuleRegistry& operator=(const ModuleRegistry&) = delete;

    // 0 on success, -1 when the name is not plain, the library does not open,
    // has no entry point, or its entry point refuses.
    int Load(const std::string& name, int argc, char** argv, bool is_default);
    // Empty or null mode: the default module. Otherwise the module of that
    // name, loaded now when it is not yet; null when there is none.
    dm_module_ops* Find(const char* mode);

    size_t Count() const { return entries_.size(); }

private:
    struct Entry {
        std::string name;
        dm_module_ops* ops;
        void* handle;
        bool is_default;
    };
    dm_module_ops* Lookup(const std::string& name) const;

    std::string directory_;
    DmEventRoutine event_routine_;
    std::vector<Entry> entries_;
    dm_module_ops* default_ = nullptr;
};
