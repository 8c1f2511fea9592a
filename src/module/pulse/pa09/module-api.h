/* The part of the sound server's module interface that module-korrel uses.
 * The sound server itself is not on this machine: its own header is not
 * used, and the test host stands in for the server. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The server's core; a module only hands it back. */
typedef struct pa_core pa_core;

/* A loaded module. The server's record has more after the core, which comes
 * first, so reading it is safe on the real layout. */
typedef struct pa_module {
    pa_core* core;
} pa_module;

/* Loads module `name` with its argument text; null on failure. Provided by
 * the host process, never by the module. */
pa_module* pa_module_load(pa_core* core, const char* name, const char* arguments);

/* The entry point the server calls after loading a module; a negative
 * result counts as failure. */
int pa__init(pa_module* m);

#ifdef __cplusplus
}
#endif
