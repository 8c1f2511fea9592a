/*
 * Turns a PamHarnessCall into a command line and environment for hv-pam-harness, then turns the
 * lines it prints back into a PamHarnessRun. The service file has to be in the sandbox before the
 * program starts. The raw output stays in the result beside the parsed fields, so that a failing
 * test can show it.
 */
#include "pam_harness.h"

#include <sstream>

#include "pam_wrapper_env.h"

namespace hvtest {

namespace {

constexpr const char* kService = "hvtest";

void read_output(PamHarnessRun& run) {
    std::istringstream lines(run.out);
    std::string command_output;
    for (std::string line; std::getline(lines, line);) {
        // Tested on the raw line before it is split into words, so a command's output keeps its
        // spaces, and a printed "round 2" is not taken for a new round.
        if (line.rfind("out ", 0) == 0) {
            command_output += line.substr(4) + "\n";
            continue;
        }
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "round") {
            // Items and environment start afresh, so those of the last round remain; results,
            // outputs and times pile up over the rounds.
            run.items.clear();
            run.env.clear();
        } else if (first == "item") {
            std::string name, value;
            words >> name;
            std::getline(words >> std::ws, value);
            run.items[name] = value;
        } else if (first == "took") {
            std::string entry;
            long long ms = 0;
            words >> entry >> ms;
            run.took.emplace_back(entry, std::chrono::milliseconds(ms));
        } else if (first == "env") {
            std::string entry;
            std::getline(words >> std::ws, entry);
            // Splits at the first equals sign: "A=b=c" gives the name A and the value "b=c".
            const size_t equals = entry.find('=');
            run.env[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
        } else if (int code; words >> code) {
            // Takes other lines whose second word is a number: "authenticate 0 Success" becomes
            // {"authenticate", 0}. The "run" line follows its command's "out" lines, so the text
            // gathered so far belongs to it.
            run.results.emplace_back(first, code);
            if (first == "run") run.outputs.push_back(std::move(command_output));
            command_output.clear();
        }
    }
}

}  // namespace

PamHarnessRun run_pam_harness(Sandbox& box, const PamHarnessCall& call) {
    PamHarnessRun run;
    // On failure the run keeps status -1 and no results.
    if (!box.WriteFile(std::string(kPamServiceDir) + "/" + kService, call.service_text)) return run;
    std::vector<std::string> argv = {Binary("hv-pam-harness"),
                                     "--service",
                                     kService,
                                     "--user",
                                     call.user != nullptr ? call.user : "-",
                                     "--password",
                                     call.password,
                                     "--rounds",
                                     std::to_string(call.rounds)};
    if (!call.display.empty()) {
        argv.push_back("--display");
        argv.push_back(call.display);
    }
    argv.insert(argv.end(), call.entries.begin(), call.entries.end());
    std::vector<std::string> env = pam_wrapper_environment(HV_PAM_WRAPPER_LIBRARY, kPamServiceDir);
    env.insert(env.end(), call.env.begin(), call.env.end());
    Process process = box.Run(argv, {.uid = call.uid, .gid = call.uid, .env = env}, 60s);
    run.status = process.Wait(0ms).value_or(-1);
    run.out = process.Stdout();
    run.err = process.Stderr();
    read_output(run);
    return run;
}

std::string pam_wrapper_module(const std::string& name) { return std::string(HV_PAM_MODULE_DIR) + "/" + name; }

}  // namespace hvtest
