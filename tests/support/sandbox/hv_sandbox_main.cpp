// hv-sandbox: runs a command (or holds, for tests) inside private mount,
// network, IPC, PID and UTS namespaces with fresh system folders, loopback,
// a syslog capture at "/dev/log" and a private system bus.
//
//   hv-sandbox [--policy-dir DIR] [--keep DIR]... [--sys DIR] [--log-stdout] [--ready-fd N] [-- command ...]
//
// Every host folder it does not replace is read-only inside.
// --keep keeps a host folder (the build tree) visible and writable inside at
// its own path.
// --sys binds a host folder (a made-up sysfs tree) over "/sys".
//
// Without a command it holds until its standard input closes or it gets
// SIGTERM. Exit status: the command's, 125 when the sandbox cannot be made.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "sandbox_setup.h"

namespace {

constexpr int kSetupFailed = 125;

constexpr const char kUsage[] =
    "Usage: hv-sandbox [--policy-dir DIR] [--keep DIR]... [--sys DIR] [--log-stdout] [--ready-fd N] [-- command ...]\n"
    "Runs the command (or holds until standard input closes or SIGTERM) in private mount, network, IPC,\n"
    "PID and UTS namespaces with fresh system folders, loopback, a syslog capture at /dev/log and a\n"
    "private system bus. Every host folder it does not replace is read-only inside.\n"
    "  --policy-dir DIR  bus policy files of the private system bus\n"
    "  --keep DIR        keep a host folder visible and writable at its own path (repeatable)\n"
    "  --sys DIR         bind a host folder (a made-up sysfs tree) over /sys\n"
    "  --log-stdout      show the syslog capture's lines on standard output\n"
    "  --ready-fd N      write \"ready <pid of its init>\" to descriptor N once the sandbox is ready\n"
    "  --help            print this text\n"
    "Exit status: the command's; 125 when the sandbox cannot be made; 2 for a bad argument.\n";

struct Arguments {
    std::string policy_dir;
    bool log_stdout = false;
    int ready_fd = -1;
    std::vector<std::string> keep;
    std::string sys_tree;
    std::vector<char*> command;
};

Arguments parse(int argc, char** argv) {
    Arguments args;
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--policy-dir" && i + 1 < argc) {
            args.policy_dir = argv[++i];
        } else if (arg == "--keep" && i + 1 < argc) {
            args.keep.push_back(argv[++i]);
        } else if (arg == "--sys" && i + 1 < argc) {
            args.sys_tree = argv[++i];
        } else if (arg == "--log-stdout") {
            args.log_stdout = true;
        } else if (arg == "--ready-fd" && i + 1 < argc) {
            args.ready_fd = atoi(argv[++i]);
        } else if (arg == "--help" || arg == "-h") {
            fputs(kUsage, stdout);
            exit(0);
        } else if (arg == "--") {
            ++i;
            break;
        } else {
            fprintf(stderr, "hv-sandbox: unknown argument %s\n%s", arg.c_str(), kUsage);
            exit(2);
        }
    }
    for (; i < argc; ++i) args.command.push_back(argv[i]);
    args.command.push_back(nullptr);
    return args;
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

sigset_t handled_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    return set;
}

pid_t start_command(std::vector<char*>& command) {
    pid_t child = fork();
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execvp(command[0], command.data());
        fprintf(stderr, "hv-sandbox: cannot run %s: %s\n", command[0], strerror(errno));
        _exit(127);
    }
    return child;
}

// PID 1 of the sandbox: sets it up, then reaps every orphan until the
// command ends (or, holding, until told to stop). Its exit ends them all.
int run_init(Arguments& args, int ready_fd) {
    try {
        sandbox::setup_filesystem(args.keep, args.sys_tree);
        sandbox::bring_up_loopback();
        sethostname("hv-sandbox", 10);
        sandbox::start_syslog_capture(args.log_stdout);
        sandbox::start_system_bus(args.policy_dir);
    } catch (const std::exception& error) {
        fprintf(stderr, "hv-sandbox: %s\n", error.what());
        return kSetupFailed;
    }
    if (write(ready_fd, "ready\n", 6) != 6) return kSetupFailed;
    close(ready_fd);

    sigset_t signals = handled_signals();
    int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
    bool holding = args.command[0] == nullptr;
    pid_t command = holding ? -1 : start_command(args.command);

    for (;;) {
        pollfd waits[2] = {{signal_fd, POLLIN, 0}, {holding ? 0 : -1, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR) return 1;
        if (holding && (waits[1].revents & (POLLIN | POLLHUP))) {
            char byte;
            if (read(0, &byte, 1) <= 0) return 0;  // the holder went away
        }
        if (!(waits[0].revents & POLLIN)) continue;
        signalfd_siginfo info{};
        if (read(signal_fd, &info, sizeof info) != sizeof info) continue;
        if (info.ssi_signo != SIGCHLD) {
            if (holding) return 0;
            kill(command, static_cast<int>(info.ssi_signo));
            continue;
        }
        for (int status;;) {
            pid_t ended = waitpid(-1, &status, WNOHANG);
            if (ended <= 0) break;
            if (ended == command) return exit_code_of(status);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args = parse(argc, argv);
    if (unshare(CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWPID | CLONE_NEWUTS) != 0) {
        fprintf(stderr, "hv-sandbox: cannot create namespaces (run as root): %s\n", strerror(errno));
        return kSetupFailed;
    }
    sigset_t signals = handled_signals();
    sigprocmask(SIG_BLOCK, &signals, nullptr);

    if (args.ready_fd >= 0) fcntl(args.ready_fd, F_SETFD, FD_CLOEXEC);
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return kSetupFailed;
    pid_t init = fork();
    if (init < 0) {
        fprintf(stderr, "hv-sandbox: fork: %s\n", strerror(errno));
        return kSetupFailed;
    }
    if (init == 0) {
        close(ready[0]);
        if (args.ready_fd >= 0) close(args.ready_fd);
        _exit(run_init(args, ready[1]));
    }
    close(ready[1]);

    char line[16] = {};
    bool is_ready = read(ready[0], line, sizeof line - 1) > 0;
    close(ready[0]);
    if (is_ready && args.ready_fd >= 0) {
        // The holder learns the init's host pid: its /proc/<pid>/root and
        // /proc/<pid>/ns/* lead into the sandbox.
        dprintf(args.ready_fd, "ready %d\n", static_cast<int>(init));
        close(args.ready_fd);
    }

    int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
    for (;;) {
        signalfd_siginfo info{};
        if (read(signal_fd, &info, sizeof info) != sizeof info) continue;
        if (info.ssi_signo == SIGCHLD) {
            int status = 0;
            if (waitpid(init, &status, WNOHANG) == init) return exit_code_of(status);
        } else {
            kill(init, static_cast<int>(info.ssi_signo));
        }
    }
}
