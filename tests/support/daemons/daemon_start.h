// Starting the project's daemons inside a sandbox and knowing when they
// serve: `hvltsd` once its PID file is written and both of its ports
// listen, `hvdm` once the process of its PID file owns its bus name.
//
//   hvtest::Process dm = hvtest::spawn_hvdm(box);
//   ASSERT_TRUE(hvtest::wait_for_hvdm(box)) << dm.Stderr();
//   hvtest::Process daemon = hvtest::spawn_hvltsd(box);
//   ASSERT_TRUE(hvtest::wait_for_hvltsd(box)) << daemon.Stderr();
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "sandbox.h"

namespace hvtest {

// The published ports and bus name, written out here rather than taken from
// the programs' own constants, so a wrong constant fails the tests.
constexpr int kRequestPort = 3581;
constexpr int kDevicePort = 27605;
constexpr const char* kDisplayManagerBusName = "com.Halvermoot.DisplayManager";

// Copies the built file at `built` to `inside_path` in the sandbox, making
// its folders (a module or program the sandbox's daemons load or start).
void install_built_file(const Sandbox& box, const std::string& built, const std::string& inside_path);

// Puts hvdm's test module (the built file at `module`, which starts displays
// without an X server) into the sandbox and names it in dm.conf.
void install_test_display_module(const Sandbox& box, const std::string& module);

// Whether a TCP port listens on the sandbox's network.
bool tcp_listening(const Sandbox& box, int port);

// The pids in the daemons' PID files, 0 while there is none.
int hvltsd_pid(const Sandbox& box);
int hvdm_pid(const Sandbox& box);

// `hvltsd -d` (foreground).
Process spawn_hvltsd(Sandbox& box, const SpawnOptions& options = {});
bool wait_for_hvltsd(const Sandbox& box, std::chrono::milliseconds timeout = 15s);

// `hvdm x` (foreground).
Process spawn_hvdm(Sandbox& box);
bool wait_for_hvdm(Sandbox& box, std::chrono::milliseconds timeout = 15s);

// Runs `work` on a thread that has joined the sandbox's network, so that
// the sockets it makes reach the daemons' loopback.
void in_sandbox_network(const Sandbox& box, const std::function<void()>& work);

// A TCP connection to 127.0.0.1:port on the sandbox's network whose socket
// a child running as `uid` (and group `uid`) created, handed back to the
// caller; -1 on failure. The kernel keeps the creator as the socket's owner.
int connect_tcp_as(const Sandbox& box, uid_t uid, int port);

// Live children of `parent` inside the sandbox (the daemon's link processes).
std::vector<int> children_of(const Sandbox& box, int parent);

}  // namespace hvtest
