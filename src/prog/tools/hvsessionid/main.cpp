// hvsessionid [display]: the terminal session id (station id) of a display,
// or of DISPLAY. Exit status 0 when the display is a terminal session's.
// Standard output holds only the number: the client's diagnostics go to
// standard error, so `id=$(hvsessionid)` reads just the id.
#include <cstdint>
#include <cstdio>

#include "ts_client.h"

int main(int argc, char** argv) {
    if (argc > 2) return 1;
    const uint32_t id = argc == 2 ? ts_get_session_id(argv[1]) : ts_current_session_id();
    const int32_t shown = static_cast<int32_t>(id);
    std::printf("%d\n", shown);
    return shown > 0 ? 0 : 1;
}
