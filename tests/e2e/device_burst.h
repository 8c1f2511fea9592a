// Many devices that arrive at once, as after a power cut, against the real
// hvltsd and hvdm with the recording test module, each display of which runs
// a stand-in X server in a process group of its own; and what the sandbox
// holds of theirs, which must all be gone once they have left.
#pragma once

#include <sys/stat.h>
#include <syslog.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_tree.h"
#include "daemon_start.h"
#include "device_test_client.h"
#include "listed_sessions.h"
#include "sandbox.h"

namespace device_burst {

using namespace std::chrono_literals;

constexpr uint32_t kStateStarted = 2;

// What the devices' sessions leave in the sandbox.
struct Leftovers {
    size_t display_processes = 0;  // hvdm's session processes and their stand-in servers
    size_t segments = 0;           // SysV shared memory
    size_t queues = 0;             // SysV message queues
    size_t fifos = 0;              // under /run, /tmp and /var/tmp
    bool operator==(const Leftovers&) const = default;
};

inline std::string describe(const Leftovers& l) {
    return std::to_string(l.display_processes) + " display processes, " + std::to_string(l.segments) + " segments, " +
           std::to_string(l.queues) + " queues, " + std::to_string(l.fifos) + " FIFOs";
}

// hvdm with the test module and hvltsd, in `box`; the reason when one did not come up.
inline std::optional<std::string> start_daemons(hvtest::Sandbox& box, std::optional<hvtest::Process>& hvdm,
                                                std::optional<hvtest::Process>& hvltsd) {
    hvtest::install_test_display_module(box, hvtest::BuildTreePath(HVDM_TEST_MODULE));
    box.WriteFile("/run/HalvermootDM/dm_test.servers", "");
    // Neither the gate on handshakes nor their time limit is what a burst
    // is about: all may be in theirs at once, on a loaded machine too.
    box.WriteFile("/etc/halvermoot/korrel.conf", "[devicelink]\nHandshakeLimit=128\nHandshakeTimeout=120\n");
    hvdm = hvtest::spawn_hvdm(box);
    if (!hvtest::wait_for_hvdm(box)) return "hvdm did not start: " + hvdm->Stderr();
    hvltsd = hvtest::spawn_hvltsd(box);
    if (!hvtest::wait_for_hvltsd(box)) return "hvltsd did not start: " + hvltsd->Stderr();
    return std::nullopt;
}

// `count` devices that connect and handshake at the same time, each from its
// own loopback address; null where a device failed.
inline std::vector<std::unique_ptr<hvdev::DeviceTestClient>> connect_at_once(hvtest::Sandbox& box, size_t count,
                                                                             unsigned first_serial) {
    std::vector<std::unique_ptr<hvdev::DeviceTestClient>> devices(count);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            const std::string from = "127.0." + std::to_string(1 + i / 200) + "." + std::to_string(10 + i % 200);
            const int fd = box.ConnectTcp(hvtest::kDevicePort, from.c_str());
            if (fd < 0) return;
            auto device = std::make_unique<hvdev::DeviceTestClient>(fd);
            hvdev::DeviceProfile profile;
            profile.descriptor.serial = "000" + std::to_string(first_serial + i);
            profile.descriptor.width = 640;
            profile.descriptor.height = 480;
            profile.descriptor.depth = 16;
            if (device->Handshake(profile, {}, 120s).accepted) devices[i] = std::move(device);
        });
    }
    for (std::thread& thread : threads) thread.join();
    return devices;
}

inline size_t accepted(const std::vector<std::unique_ptr<hvdev::DeviceTestClient>>& devices) {
    size_t count = 0;
    for (const auto& device : devices) count += device != nullptr;
    return count;
}

// Sessions that have started and show a display.
inline size_t started_sessions(hvtest::Sandbox& box) {
    size_t count = 0;
    for (const ListedSession& s : ListSessions(box)) count += s.state == kStateStarted && s.display > 0;
    return count;
}

inline size_t sysv_objects(hvtest::Sandbox& box, const char* kind) {
    // Read inside: the file shows the reader's own IPC namespace.
    hvtest::Process cat = box.Run({"cat", std::string("/proc/sysvipc/") + kind});
    std::istringstream lines(cat.Stdout());
    std::string line;
    std::getline(lines, line);  // the column names
    size_t count = 0;
    while (std::getline(lines, line)) count += line.find_first_not_of(' ') != std::string::npos;
    return count;
}

inline size_t fifos(const hvtest::Sandbox& box) {
    namespace fs = std::filesystem;
    size_t count = 0;
    for (const char* folder : {"/run", "/tmp", "/var/tmp"}) {
        std::error_code error;
        for (fs::recursive_directory_iterator
                 it(box.Path(folder), fs::directory_options::skip_permission_denied, error),
             end;
             it != end; it.increment(error)) {
            if (error) break;
            count += fs::is_fifo(it->symlink_status(error));
        }
    }
    return count;
}

inline size_t display_processes(const hvtest::Sandbox& box) {
    size_t count = hvtest::children_of(box, hvtest::hvdm_pid(box)).size();
    for (const auto& entry : std::filesystem::directory_iterator(box.Path("/proc"))) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "dm_test_server") ++count;
    }
    return count;
}

// The sandbox's log lines of warning and worse, counted by program and
// text (numbers left out), most frequent first: where a burst went wrong.
inline std::string log_summary(const hvtest::Sandbox& box, size_t lines = 15) {
    std::map<std::string, size_t> counts;
    for (const hvtest::SyslogRecord& r : box.Log()) {
        if (r.severity > LOG_WARNING) continue;
        std::string text;
        for (char c : r.message.substr(0, 80)) text += (c >= '0' && c <= '9') ? '#' : c;
        ++counts[r.ident + ": " + text];
    }
    std::vector<std::pair<size_t, std::string>> sorted;
    for (const auto& [text, count] : counts) sorted.emplace_back(count, text);
    std::sort(sorted.rbegin(), sorted.rend());
    std::string summary;
    for (size_t i = 0; i < sorted.size() && i < lines; ++i) {
        summary += std::to_string(sorted[i].first) + " x " + sorted[i].second + "\n";
    }
    return summary;
}

inline Leftovers leftovers(hvtest::Sandbox& box) {
    return {display_processes(box), sysv_objects(box, "shm"), sysv_objects(box, "msg"), fifos(box)};
}

}  // namespace device_burst
