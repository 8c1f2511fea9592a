// The global properties of the station API: a (group, property) pair names
// an integer key of korrel.conf.
#pragma once

#include <cstdint>
#include <optional>

struct GlobalPropertyKey {
    const char* group;  // in the file
    const char* key;
};

// None for an unknown group or property.
std::optional<GlobalPropertyKey> global_property_key(uint32_t group, int32_t property);
