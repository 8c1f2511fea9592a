// The host a console integration test runs against, in one sandbox: Xvfb,
// the real hvltsd on the sandbox's private system bus, and simulated devices
// behind the sandbox's veth pair. What was started ends with the host.
#pragma once

#include "daemon_start.h"
#include "device_network.h"
#include "sandbox.h"
#include "sim_sandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace console_test {

class ConsoleHost {
public:
    ConsoleHost() = default;
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;
    ~ConsoleHost() {
        for (hvtest::Process* process : {&devices_, &daemon_, &xvfb_}) Stop(*process);
    }

    // Xvfb on `display` ("-noreset": a client that closes does not reset
    // the server under the next one).
    testing::AssertionResult StartXvfb(int display, const std::string& screen = "1280x1024x24") {
        const std::string number = std::to_string(display);
        xvfb_ = box.Spawn({"Xvfb", ":" + number, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
        if (hvtest::wait_until([&] { return box.Exists("/tmp/.X11-unix/X" + number); }, std::chrono::seconds(20)))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "Xvfb did not start: " << xvfb_.Stderr();
    }

    testing::AssertionResult StartDaemon() {
        daemon_ = hvtest::spawn_hvltsd(box);
        if (hvtest::wait_for_hvltsd(box)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "hvltsd did not start: " << daemon_.Stderr();
    }

    // hv-devsim with `devices` ("p610@10.99.0.2", ...) on the far side of the
    // veth pair, which carries `addresses`.
    void StartDevices(const std::vector<std::string>& addresses, const std::vector<std::string>& devices) {
        network_.emplace(box, addresses);
        std::vector<std::string> args;
        for (const std::string& device : devices) args.insert(args.end(), {"--device", device});
        devices_ = devsim::start_devsim(*network_, args);
    }

    // Ends the simulated devices; what they printed.
    std::string StopDevices() {
        Stop(devices_);
        return devices_.Stdout();
    }

    hvtest::Sandbox box;

private:
    // Only a started process is waited for: a waiter of none would reap any
    // child of the test.
    static void Stop(hvtest::Process& process) {
        if (process.HostPid() <= 0) return;
        process.Signal(SIGTERM);
        process.Wait(std::chrono::seconds(10));
    }

    std::optional<hvtest::DeviceNetwork> network_;
    hvtest::Process xvfb_;
    hvtest::Process daemon_;
    hvtest::Process devices_;
};

}  // namespace console_test
