// The program configured for a terminal session, as the daemon knows it.
#pragma once

#include <cstddef>

class RPCClient;

// Asks the daemon through `client` for the program of `screen_id` (a display
// name such as ":12.0"). True when there is one that this process may execute; `out`
// (`out_size` bytes) then holds its path, terminated. Any failure of the
// bus or the daemon reads as no program.
bool session_program_lookup(RPCClient& client, const char* screen_id, char* out, size_t out_size);
