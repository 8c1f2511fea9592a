#include "console/sessions/observer_launch.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/log.h"
#include "sys/user_account.h"

namespace {

bool HasName(const char* entry, const char* name) {
    const size_t length = strlen(name);
    return strncmp(entry, name, length) == 0 && entry[length] == '=';
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

bool PlanObserver(const std::string& path, int display, const std::string& user, const char* const* environ_in,
                  ObserverPlan& plan) {
    if (user.empty() || user.find('/') != std::string::npos) return false;
    const std::optional<UserAccount> account = find_user_account(user);
    if (!account || account->home.empty() || account->home[0] != '/') return false;

    ObserverPlan result;
    result.path = path;
    result.uid = account->uid;
    result.gid = account->gid;
    result.groups = account->groups;

    for (const char* const* at = environ_in; at && *at; ++at)
        if (!HasName(*at, "DISPLAY") && !HasName(*at, "XAUTHORITY")) result.env.emplace_back(*at);
    result.env.push_back("DISPLAY=:" + std::to_string(display));
    result.env.push_back("XAUTHORITY=" + account->home + "/.Xauthority");
    plan = std::move(result);
    return true;
}

pid_t LaunchObserver(const ObserverPlan& plan) {
    std::vector<std::string> env = plan.env;
    std::vector<std::string> args = {plan.path};
    std::vector<char*> envp = Pointers(env);
    std::vector<char*> argv = Pointers(args);
    sigset_t none;
    sigemptyset(&none);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;

    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        sigaction(SIGINT, &plain, nullptr);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        close_range(3, ~0U, 0);
        if (setgroups(plan.groups.size(), plan.groups.data()) != 0 || setgid(plan.gid) != 0 || setuid(plan.uid) != 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (child < 0) HV_LOG(LOG_LEVEL_WARN, "screen view: cannot start %s: %s", plan.path.c_str(), strerror(errno));
    return child;
}

void EndObserver(pid_t pid, int grace_ms) {
    if (pid <= 0) return;
    // The child stays unreaped until here, so its id cannot name another process.
    kill(pid, SIGINT);
    for (int waited = 0; waited < grace_ms; waited += 10) {
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}
