#include "sim_sandbox.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace devsim {

using namespace std::chrono_literals;

hvtest::Process start_devsim(hvtest::DeviceNetwork& network, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {hvtest::Binary("hv-devsim")};
    argv.insert(argv.end(), args.begin(), args.end());
    hvtest::Process simulator = network.Spawn(argv);
    const bool ready = hvtest::wait_until(
        [&] { return simulator.Stdout().starts_with("ready\n") || simulator.Wait(0ms).has_value(); }, 20s);
    if (!ready || !simulator.Stdout().starts_with("ready\n")) {
        throw std::runtime_error("hv-devsim did not start: " + simulator.Stderr());
    }
    return simulator;
}

int run_inside(const hvtest::Sandbox& box, const std::function<int()>& body) {
    const pid_t child = box.Fork();
    if (child < 0) return -1;
    if (child == 0) {
        int result = 125;
        try {
            hvtest::require_private_network();
            result = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        std::fflush(nullptr);
        _exit(result);
    }
    int status = 0;
    if (!hvtest::wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }, 60s)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return 124;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace devsim
