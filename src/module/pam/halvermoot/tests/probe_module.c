/* A test module placed after pam_halvermoot to show its effects that the
 * PAM program cannot see. */
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <stdio.h>
#include <stdlib.h>

/* Makes effects of the module before it visible to the test. In the auth stack it copies the
   process's DISPLAY into the PAM environment as PROCESS_DISPLAY, "(unset)" if there is none. In
   the session stack it writes the PAM environment, one entry a line, to the file named by its
   first argument, and does nothing without one. */
PAM_EXTERN int pam_sm_authenticate(pam_handle_t* pamh, int flags, int argc, const char** argv) {
    (void)flags, (void)argc, (void)argv;
    const char* display = getenv("DISPLAY");
    char entry[256];
    snprintf(entry, sizeof entry, "PROCESS_DISPLAY=%s", display != NULL ? display : "(unset)");
    pam_putenv(pamh, entry);
    return PAM_SUCCESS;
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t* pamh, int flags, int argc, const char** argv) {
    (void)pamh, (void)flags, (void)argc, (void)argv;
    return PAM_SUCCESS;
}

PAM_EXTERN int pam_sm_open_session(pam_handle_t* pamh, int flags, int argc, const char** argv) {
    (void)flags;
    if (argc < 1) return PAM_SUCCESS;
    FILE* out = fopen(argv[0], "w");
    if (out == NULL) return PAM_SESSION_ERR;
    char** environment = pam_getenvlist(pamh);
    for (char** entry = environment; entry != NULL && *entry != NULL; ++entry) {
        fprintf(out, "%s\n", *entry);
        /* pam_getenvlist hands over copies: the caller frees each string and then the array. */
        free(*entry);
    }
    free(environment);
    fclose(out);
    return PAM_SUCCESS;
}

PAM_EXTERN int pam_sm_close_session(pam_handle_t* pamh, int flags, int argc, const char** argv) {
    (void)pamh, (void)flags, (void)argc, (void)argv;
    return PAM_SUCCESS;
}
