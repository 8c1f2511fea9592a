/* Test-only PAM module: asks two echo-off prompts in one conversation call
 * and succeeds only when both answers equal the module argument
 * "expect=<password>" and are separate copies. Never installed. */
#include <security/pam_modules.h>
#include <stdlib.h>
#include <string.h>

/* Returns a pointer into argv, just past the seven characters of the prefix, so the caller must
   not free it. The first match counts. */
static const char* expected_password(int argc, const char** argv) {
    for (int i = 0; i < argc; ++i)
        if (strncmp(argv[i], "expect=", 7) == 0) return argv[i] + 7;
    return NULL;
}

/* The answers belong to the module once the conversation has succeeded. An unanswered prompt has a
   null resp, which free accepts. */
static void drop_responses(struct pam_response* responses, int count) {
    if (!responses) return;
    for (int i = 0; i < count; ++i) free(responses[i].resp);
    free(responses);
}

PAM_EXTERN int pam_sm_authenticate(pam_handle_t* pamh, int flags, int argc, const char** argv) {
    (void)flags;
    const char* expected = expected_password(argc, argv);
    const struct pam_conv* conversation = NULL;
    if (!expected || pam_get_item(pamh, PAM_CONV, (const void**)&conversation) != PAM_SUCCESS || !conversation)
        return PAM_AUTH_ERR;
    const struct pam_message first = {PAM_PROMPT_ECHO_OFF, "Password: "};
    const struct pam_message second = {PAM_PROMPT_ECHO_OFF, "Password again: "};
    /* Linux-PAM passes an array of pointers to messages, which is why the conversation reads
       messages[i]->msg_style. */
    const struct pam_message* messages[] = {&first, &second};
    struct pam_response* responses = NULL;
    if (conversation->conv(2, messages, &responses, conversation->appdata_ptr) != PAM_SUCCESS || !responses)
        return PAM_AUTH_ERR;
    /* The pointers must differ because each answer is freed on its own. The comparison has to come
       before drop_responses, which releases the strings. */
    int ok = responses[0].resp && responses[1].resp && responses[0].resp != responses[1].resp &&
             strcmp(responses[0].resp, expected) == 0 && strcmp(responses[1].resp, expected) == 0;
    drop_responses(responses, 2);
    return ok ? PAM_SUCCESS : PAM_AUTH_ERR;
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t* pamh, int flags, int argc, const char** argv) {
    (void)pamh, (void)flags, (void)argc, (void)argv;
    return PAM_SUCCESS;
}

/* The account step accepts everyone, so the outcome of a stack with this module depends on the
   prompts. */
PAM_EXTERN int pam_sm_acct_mgmt(pam_handle_t* pamh, int flags, int argc, const char** argv) {
    (void)pamh, (void)flags, (void)argc, (void)argv;
    return PAM_SUCCESS;
}
