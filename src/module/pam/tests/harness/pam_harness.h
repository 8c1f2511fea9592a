// Runs the PAM test program hv-pam-harness inside a sandbox under
// pam_wrapper, with one service file written into the sandbox, and reads
// back what it printed. The tests of each PAM module add their module's
// lines to a service and assert on the results, items and environment.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sandbox.h"

namespace hvtest {

// The sandbox folder that holds the service files.
constexpr const char* kPamServiceDir = "/etc/pam-test";

// Added to PamHarnessCall::env: pam_wrapper then shows what the modules log
// on standard error, each line with its priority ("SYSLOG(6): ...").
constexpr const char* kPamShowModuleLog = "PAM_WRAPPER_DEBUGLEVEL=3";

struct PamHarnessCall {
    std::string service_text{};          // the service file, one PAM line each
    std::vector<std::string> entries{};  // "authenticate", "open_session", "run=<command>", "hold=<path>", ...
    const char* user = nullptr;          // the user pam_start gets; null: none
    std::string display{};               // PAM_XDISPLAY; empty: not set
    std::string password{};              // the answer to hidden prompts
    std::vector<std::string> env{};      // more "NAME=value" for the program
    int rounds = 1;                      // whole pam_start..pam_end runs in one process
    uid_t uid = 0;
};

struct PamHarnessRun {
    int status = -1;
    std::vector<std::pair<std::string, int>> results;  // entry and PAM code, in order, of every round
    std::map<std::string, std::string> items;          // of the last round
    std::map<std::string, std::string> env;            // of the last round
    std::vector<std::string> outputs;                  // what each "run=" printed, in order, of every round
    std::string out;
    std::string err;
    // How long each PAM entry ran, in order, of every round.
    std::vector<std::pair<std::string, std::chrono::milliseconds>> took;
};

PamHarnessRun run_pam_harness(Sandbox& box, const PamHarnessCall& call);

// The path of one of pam_wrapper's own test modules ("pam_matrix.so", ...).
std::string pam_wrapper_module(const std::string& name);

}  // namespace hvtest
