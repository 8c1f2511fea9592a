/*
 * Performs one password lookup through the client library and passes the result to the calling
 * process as raw bytes, with the exit status telling whether all of them were written.
 */
#include "link/autologon_lookup_mode.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clientlib/autologon_password.h"

bool IsAutologonLookupCommand(int argc, char** argv) {
    return argc == 6 && argv[1] && strcmp(argv[1], kAutologonLookupArgument) == 0;
}

int AutologonLookupMain(int argc, char** argv) {
    if (!IsAutologonLookupCommand(argc, argv)) return 1;
    const unsigned long device_number = strtoul(argv[2], nullptr, 10);
    const unsigned long size = strtoul(argv[3], nullptr, 10);
    const int profile = atoi(argv[4]);
    // Text that is not a number parses as 0 and is refused here too; 4096 passes, 4097 does not.
    if (size == 0 || size > 4096) return 1;
    std::vector<char> password(size + 1, '\0');
    int status = 1;
    if (get_autologon_password(static_cast<unsigned>(device_number), argv[5], static_cast<unsigned>(size),
                               password.data(), profile)) {
        const size_t length = strnlen(password.data(), size);
        size_t put = 0;
        while (put < length) {
            const ssize_t n = write(STDOUT_FILENO, password.data() + put, length - put);
            // A signal only repeats the write; a short write advances put and the loop sends the
            // rest.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            put += static_cast<size_t>(n);
        }
        status = put == length ? 0 : 1;
    }
    // A plain memset before the buffer is freed could be optimised away.
    explicit_bzero(password.data(), password.size());
    return status;
}
