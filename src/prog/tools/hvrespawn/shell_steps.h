// The real steps of hvrespawn: the daemon asked through the small
// TerminalServer client, the command run by "/bin/sh -c" as a child that
// hvrespawn waits for. SIGTERM and SIGHUP are taken through a signalfd: one
// that arrives while the command runs is passed on to it, and hvrespawn
// stops once the command has ended (system() would ignore SIGINT and
// SIGQUIT and leave the command running).
#pragma once

#include <signal.h>

#include <chrono>
#include <string>

#include "respawn_loop.h"

class ShellSteps : public IRespawnSteps {
public:
    // Blocks SIGTERM, SIGHUP and SIGCHLD for the process; false from Ready()
    // when the signalfd cannot be had.
    ShellSteps(std::string command, std::chrono::milliseconds pause);
    ~ShellSteps() override;
    ShellSteps(const ShellSteps&) = delete;
    ShellSteps& operator=(const ShellSteps&) = delete;

    bool Ready() const { return signals_ >= 0; }

    uint32_t SessionId() override;
    RunEnd Run() override;
    bool Pause() override;

private:
    enum class Wake { kNothing, kStop, kChild };
    // Waits at most `timeout` (-1: no bound) for one of the blocked signals.
    Wake WaitSignal(int timeout_ms, int* stop_signal);

    const std::string command_;
    const std::chrono::milliseconds pause_;
    sigset_t handled_{};
    sigset_t previous_mask_{};
    int signals_ = -1;
};
