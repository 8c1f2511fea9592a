// Broken display modules for tests: built once with an entry point that
// refuses to load, once without any entry point.
#include "dm_module.h"

#ifndef DM_TEST_WITHOUT_ENTRY
extern "C" __attribute__((visibility("default"))) dm_module_ops* __dm_init(int, char**) { return nullptr; }
#else
extern "C" __attribute__((visibility("default"))) int dm_not_an_entry_point() { return 0; }
#endif
