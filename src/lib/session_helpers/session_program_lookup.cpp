/*
 * Fetches a session's program path from the daemon and hands it out only if it fits whole and may
 * be executed; on false, out stays unwritten.
 */
#include "session_program_lookup.h"

#include <unistd.h>

#include <cstring>
#include <exception>
#include <string>

#include "rpc_proxy.h"

bool session_program_lookup(RPCClient& client, const char* screen_id, char* out, size_t out_size) {
    if (out == nullptr || out_size == 0) return false;
    std::string program;
    try {
        program = client.Proxy().GetOneProgram(screen_id);
    } catch (const DBus::Error&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    // A path cut to fit would name another file.
    if (program.empty() || program.size() >= out_size || access(program.c_str(), X_OK) != 0) return false;
    // The terminator is copied too, so out_size 256 takes at most 255 characters.
    std::memcpy(out, program.c_str(), program.size() + 1);
    return true;
}
