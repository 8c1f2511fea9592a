// A small PAM program for the tests of the project's modules: it starts a
// service (from pam_wrapper's service folder), sets the user and X display,
// calls the entries asked for in order and prints each result, then the
// PAM items and the PAM environment.
//
//   hv-pam-harness [--service name] [--user name|-] [--display text]
//                  [--password text] [--rounds n] entry...
//   entries: authenticate setcred acct_mgmt open_session close_session chauthtok
//            run=<shell command>  runs the command in a child of this process
//                                 (so inside whatever namespace a module gave it)
//            hold=<path>          keeps the path open until the process ends
//
// Output, one line each:
//   round 1
//   authenticate 0 Success
//   took authenticate 12   (how long the entry ran, in milliseconds)
//   out <a line the command printed>
//   run 0              (its exit status, 128 + signal when killed)
//   hold 0             (0, or the errno of the open)
//   item PAM_USER alice
//   env PAM_XDISPLAY=:5
#include <fcntl.h>
#include <security/pam_appl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Options {
    std::string service = "hvtest";
    const char* user = nullptr;
    const char* display = nullptr;
    std::string password;
    int rounds = 1;
    std::vector<std::string> entries;
};

// Answers hidden prompts with the password and visible ones with the user.
int converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    const Options& options = *static_cast<const Options*>(data);
    auto* answers = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (answers == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF: answers[i].resp = strdup(options.password.c_str()); break;
        case PAM_PROMPT_ECHO_ON: answers[i].resp = strdup(options.user != nullptr ? options.user : ""); break;
        default: std::printf("message %s\n", messages[i]->msg != nullptr ? messages[i]->msg : ""); break;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

using Entry = int (*)(pam_handle_t*);

constexpr std::pair<const char*, Entry> kEntries[] = {
    {"authenticate", [](pam_handle_t* pamh) { return pam_authenticate(pamh, 0); }},
    {"setcred", [](pam_handle_t* pamh) { return pam_setcred(pamh, PAM_ESTABLISH_CRED); }},
    {"acct_mgmt", [](pam_handle_t* pamh) { return pam_acct_mgmt(pamh, 0); }},
    {"open_session", [](pam_handle_t* pamh) { return pam_open_session(pamh, 0); }},
    {"close_session", [](pam_handle_t* pamh) { return pam_close_session(pamh, 0); }},
    {"chauthtok", [](pam_handle_t* pamh) { return pam_chauthtok(pamh, 0); }},
};

Entry entry_named(const std::string& name) {
    for (const auto& [entry_name, entry] : kEntries) {
        if (name == entry_name) return entry;
    }
    return nullptr;
}

void print_state(pam_handle_t* pamh) {
    static const std::pair<int, const char*> kItems[] = {
        {PAM_SERVICE, "PAM_SERVICE"}, {PAM_USER, "PAM_USER"},   {PAM_TTY, "PAM_TTY"},
        {PAM_RHOST, "PAM_RHOST"},     {PAM_RUSER, "PAM_RUSER"}, {PAM_XDISPLAY, "PAM_XDISPLAY"},
    };
    for (const auto& [item, name] : kItems) {
        const void* value = nullptr;
        if (pam_get_item(pamh, item, &value) == PAM_SUCCESS && value != nullptr) {
            std::printf("item %s %s\n", name, static_cast<const char*>(value));
        }
    }
    char** environment = pam_getenvlist(pamh);
    for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        std::printf("env %s\n", *entry);
        std::free(*entry);
    }
    std::free(environment);
}

constexpr const char kRunPrefix[] = "run=";
constexpr const char kHoldPrefix[] = "hold=";

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The command's output as "out" lines, then its status. The command runs
// without pam_wrapper, as the programs of a session would.
int run_command(const std::string& command) {
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) return 127;
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        unsetenv("LD_PRELOAD");
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (FILE* output = fdopen(fds[0], "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, output) != nullptr) {
            line[std::strcspn(line, "\n")] = '\0';
            std::printf("out %s\n", line);
        }
        std::fclose(output);
    } else {
        close(fds[0]);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void run_step(pam_handle_t* pamh, const std::string& entry, int& last) {
    if (starts_with(entry, kRunPrefix)) {
        std::printf("run %d\n", run_command(entry.substr(sizeof kRunPrefix - 1)));
    } else if (starts_with(entry, kHoldPrefix)) {
        // Left open on purpose: the process's end closes it.
        const int fd = open(entry.c_str() + sizeof kHoldPrefix - 1, O_RDONLY | O_CLOEXEC);
        std::printf("hold %d\n", fd >= 0 ? 0 : errno);
    } else {
        const auto start = std::chrono::steady_clock::now();
        last = entry_named(entry)(pamh);
        const auto took = std::chrono::steady_clock::now() - start;
        std::printf("%s %d %s\n", entry.c_str(), last, pam_strerror(pamh, last));
        std::printf("took %s %lld\n", entry.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    }
    std::fflush(stdout);
}

int run_round(Options& options) {
    pam_conv conversation = {converse, &options};
    pam_handle_t* pamh = nullptr;
    const int started = pam_start(options.service.c_str(), options.user, &conversation, &pamh);
    if (started != PAM_SUCCESS) {
        std::fprintf(stderr, "pam_start: %d\n", started);
        return 1;
    }
    if (options.display != nullptr) pam_set_item(pamh, PAM_XDISPLAY, options.display);
    int last = PAM_SUCCESS;
    for (const std::string& entry : options.entries) run_step(pamh, entry, last);
    print_state(pamh);
    pam_end(pamh, last);
    return 0;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--service" && has_value) {
            options.service = argv[++i];
        } else if (arg == "--user" && has_value) {
            ++i;
            options.user = std::strcmp(argv[i], "-") == 0 ? nullptr : argv[i];
        } else if (arg == "--display" && has_value) {
            options.display = argv[++i];
        } else if (arg == "--password" && has_value) {
            options.password = argv[++i];
        } else if (arg == "--rounds" && has_value) {
            options.rounds = std::atoi(argv[++i]);
        } else if (entry_named(arg) != nullptr || starts_with(arg, kRunPrefix) || starts_with(arg, kHoldPrefix)) {
            options.entries.push_back(arg);
        } else {
            return false;
        }
    }
    return options.rounds > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: hv-pam-harness [--service name] [--user name|-] [--display text] [--password text] "
                     "[--rounds n] entry...\n");
        return 2;
    }
    for (int round = 1; round <= options.rounds; ++round) {
        std::printf("round %d\n", round);
        if (run_round(options) != 0) return 1;
    }
    return 0;
}
