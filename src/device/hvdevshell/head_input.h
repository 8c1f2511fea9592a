// The keyboards and mice of one head: which event nodes belong to it, and
// one loop turn of reading them.
#pragma once

#include <poll.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "shell_rules.h"
#include "shell_setup.h"

namespace hvdevshell {

class HeadInput {
public:
    HeadInput(int head, const ShellPaths& paths, const ShellTimings& timings);
    ~HeadInput();
    HeadInput(const HeadInput&) = delete;
    HeadInput& operator=(const HeadInput&) = delete;

    // Opens the input-device list the first time; false when it cannot be.
    bool OpenList();
    bool HasDevices() const { return !devices_.empty(); }
    // Opens the event nodes 0 to 15 and keeps those of this head.
    void Scan();
    // Ungrabs and closes the head's event nodes.
    void Release();

    struct Turn {
        TurnInput input;
        bool activity = false;  // some device was readable
    };
    // Waits for input up to the poll time and reads what came; rescans when
    // a rescan was marked long enough ago.
    Turn Read();

private:
    std::optional<int> HeadOfNode(int n) const;
    void DrainList();

    int head_;
    const ShellPaths& paths_;
    const ShellTimings& timings_;
    int list_fd_ = -1;
    std::vector<int> devices_;
    bool read_failing_ = false;
    std::optional<Clock::time_point> rescan_marked_;
};

}  // namespace hvdevshell
