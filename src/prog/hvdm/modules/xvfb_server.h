// One Xvfb server, run in a process group of its own so that stopping it
// also ends whatever it started.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct XvfbSettings {
    int display;
    int width;
    int height;
    int depth;
    std::string authority_file;
};

enum class XvfbWait {
    kReady,          // the server accepts clients
    kServerEnded,    // the server is gone (and reaped)
    kStopRequested,  // SIGTERM reached this process
    kTimedOut,
};

class XvfbServer {
public:
    // Blocks SIGTERM, SIGCHLD and SIGUSR1 in this process for good: they are
    // taken with sigtimedwait, never by handlers.
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Launch(const XvfbSettings& settings);
    // Runs another X server program (argv[0] a full path) the same way.
    bool LaunchServer(const std::vector<std::string>& argv);
    // Runs a program that serves the display beside the server, in the
    // server's process group, so that it ends with the server. Any number
    // of them: the display bridge, the session starter.
    bool LaunchCompanion(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    // Waits for readiness, the server's end or SIGTERM; timeout_ms < 0 waits for ever.
    XvfbWait Wait(int timeout_ms);
    // Ends the server and its process group, waiting for the server and
    // its companions.
    void Stop(int grace_ms);

private:
    bool ReapServer(bool block);
    // Reaps the companions that have ended; true when none is left.
    bool CompanionsEnded();

    pid_t server_ = -1;
    std::vector<pid_t> companions_;
    bool ended_ = true;
    sigset_t waited_;
};
