// Runs the password check in its own process, so that a test can start it
// under pam_wrapper with a PAM stack of its own: exits with the result.
#include <cstdio>

#include "config/password_check.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s user password\n", argv[0]);
        return 100;
    }
    return check_user_password(argv[1], argv[2]);
}
