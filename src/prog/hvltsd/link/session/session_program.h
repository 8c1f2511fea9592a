// The program a terminal session starts with, from the start folder and start
// program that an access device sends in its client descriptor.
#pragma once

#include <cstddef>

#include "linkwire/client_descriptor.h"

constexpr size_t kSessionProgramPathSize = 520;

// Writes the path into `out` (kSessionProgramPathSize bytes, terminated) and
// answers its length; 0 when there is none.
size_t session_program_path(const linkwire::ClientDescriptor* descriptor, char* out);
