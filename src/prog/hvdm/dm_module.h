// The interface between hvdm and its display modules. A module is a shared
// library "/usr/lib/sdm/module_<name>.so" that exports `__dm_init`.
#ifndef HVDM_DM_MODULE_H
#define HVDM_DM_MODULE_H

#ifdef __cplusplus
extern "C" {
#endif

// Events a module reports through `event`.
enum {
    DM_EVENT_STARTED = 0,  // the display accepts clients: DisplayStarted
    DM_EVENT_STOPPED = 1,  // the display has ended: DisplayStopped
};

// Four pointer-sized words, in this order; modules built elsewhere rely on it.
typedef struct dm_module_ops {
    void* reserved_for_module_1;
    // Runs in the display session's own process and blocks for the display's
    // lifetime; when it returns the process ends. SIGTERM asks it to end.
    void (*start)(const char* device, const char* device_id, const char* session_id, int display);
    void* reserved_for_module_2;
    // Written by hvdm after loading; read it at call time.
    void (*event)(int event, char* display_id);
} dm_module_ops;

// The entry point; a null result refuses the load. The default module gets
// hvdm's own argument count and vector, one loaded on first use 0 and null.
typedef dm_module_ops* (*dm_init_function)(int argc, char** argv);
#define DM_INIT_SYMBOL "__dm_init"

#ifdef __cplusplus
}
static_assert(sizeof(dm_module_ops) == 4 * sizeof(void*));
static_assert(__builtin_offsetof(dm_module_ops, start) == 1 * sizeof(void*));
static_assert(__builtin_offsetof(dm_module_ops, event) == 3 * sizeof(void*));
#endif

#endif
