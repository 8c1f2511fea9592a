// One call of the small TerminalServer client per run, with its answer on
// standard output, so tests drive the client in a sandbox as a tool would.
//
//   hv-ts-probe get :12 | get -      hv-ts-probe current
//   hv-ts-probe autologin 44         hv-ts-probe user 44 alice | user 44 -
//   hv-ts-probe disconnect 44        hv-ts-probe logout 44
//   hv-ts-probe get-twice :12 /run/go   (the second call once that file exists)
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ts_client.h"

namespace {

uint32_t number(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); }
const char* text_or_null(const char* text) { return std::strcmp(text, "-") == 0 ? nullptr : text; }

}  // namespace

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    if (op == "get" && argc == 3) {
        std::printf("%u\n", ts_get_session_id(text_or_null(argv[2])));
    } else if (op == "get-twice" && argc == 4) {
        // A long-lived caller with a main loop, as a display manager is,
        // across a bus restart.
        std::printf("%u\n", ts_get_session_id(argv[2]));
        std::fflush(stdout);
        while (access(argv[3], F_OK) != 0) {
            g_main_context_iteration(nullptr, FALSE);
            usleep(20000);
        }
        g_main_context_iteration(nullptr, FALSE);
        std::printf("%u\n", ts_get_session_id(argv[2]));
    } else if (op == "current" && argc == 2) {
        std::printf("%u\n", ts_current_session_id());
    } else if (op == "autologin" && argc == 3) {
        char* user = ts_is_autologin(number(argv[2]));
        if (user != nullptr) {
            std::printf("[%s]\n", user);
        } else {
            std::printf("none\n");
        }
        std::free(user);
    } else if (op == "user" && argc == 4) {
        ts_set_session_user(number(argv[2]), text_or_null(argv[3]));
    } else if (op == "disconnect" && argc == 3) {
        ts_disconnect(number(argv[2]));
    } else if (op == "logout" && argc == 3) {
        ts_logout(number(argv[2]));
    } else {
        std::fprintf(stderr, "usage: hv-ts-probe get|current|autologin|user|disconnect|logout ...\n");
        return 2;
    }
    return 0;
}
