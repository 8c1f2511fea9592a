/*
 * Starts the simulator beside a sandbox and lets a test talk to it from inside. A test calls
 * start_devsim first, which returns once the simulator serves, and then run_inside, whose body
 * usually calls ask and reports its findings as an exit code.
 */
#include "sim_sandbox.h"

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "clientlib/keld_socket.h"

namespace devsim {

using namespace std::chrono_literals;

hvtest::Process start_devsim(hvtest::DeviceNetwork& network, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {hvtest::Binary("hv-devsim")};
    argv.insert(argv.end(), args.begin(), args.end());
    hvtest::Process simulator = network.Spawn(argv);
    // The wait also ends when the process exits, so a refused option fails at once and not after
    // 20 s; the check below tells the two endings apart.
    const bool ready = hvtest::wait_until(
        [&] { return simulator.Stdout().starts_with("ready\n") || simulator.Wait(0ms).has_value(); }, 20s);
    if (!ready || !simulator.Stdout().starts_with("ready\n")) {
        throw std::runtime_error("hv-devsim did not start: " + simulator.Stderr());
    }
    return simulator;
}

// The body runs in a forked child, so variables it changes and test assertions it fails do not
// reach the caller. Only the low 8 bits of its result do: 256 would read as 0, and results from
// 124 up collide with the codes used here. A fork failure gives -1.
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
        // _exit skips the parent's inherited exit handlers, and with them the flushing of stdio.
        std::fflush(nullptr);
        _exit(result);
    }
    int status = 0;
    if (!hvtest::wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }, 60s)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return 124;
    }
    // A child ended by signal 11 gives 128 + 11 = 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<SimAnswer> ask(const std::vector<std::uint8_t>& request, const char* to, std::uint16_t port,
                           std::size_t expected) {
    std::vector<SimAnswer> answers;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return answers;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = inet_addr(to);
    if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&at), sizeof at) < 0) {
        std::perror("sendto");
        close(fd);
        return answers;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (answers.size() < expected && std::chrono::steady_clock::now() < deadline) {
        pollfd readable{fd, POLLIN, 0};
        // Waiting in steps of 100 ms lets the loop look at the deadline again; a time-out and an
        // interrupted poll both just go round.
        if (poll(&readable, 1, 100) != 1) continue;
        std::vector<std::uint8_t> buffer(8192);
        const auto got = keld_receive(fd, buffer);
        if (!got) break;
        buffer.resize(got->stored);
        answers.push_back({buffer, inet_ntoa(got->from.sin_addr), ntohs(got->from.sin_port)});
    }
    close(fd);
    return answers;
}

}  // namespace devsim
