/*
 * Finds the event nodes that belong to one head and turns what arrives on them into a key, a
 * pressed flag and an activity flag. Read polls the device list together with the nodes; a changed
 * list or a failed read marks a rescan, and a later Read closes the nodes and scans again once the
 * delay has passed. `devices_` owns the open descriptors until Release closes them, while the list
 * stays open until destruction.
 */
#include "head_input.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace hvdevshell {

namespace {

constexpr int kEventNodes = 16;
constexpr std::size_t kSysTextMax = 128;
constexpr std::size_t kReadMax = 4096;

std::string read_sys_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char text[kSysTextMax] = {};
    in.read(text, sizeof text);
    // Built from the count, so text that fills all 128 bytes needs no terminator; a missing file
    // gives an empty string.
    return std::string(text, std::size_t(in.gcount()));
}

}  // namespace

HeadInput::HeadInput(int head, const ShellPaths& paths, const ShellTimings& timings)
    : head_(head), paths_(paths), timings_(timings) {}

HeadInput::~HeadInput() {
    Release();
    if (list_fd_ >= 0) close(list_fd_);
}

bool HeadInput::OpenList() {
    if (list_fd_ >= 0) return true;
    list_fd_ = open(paths_.input_list.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return list_fd_ >= 0;
}

std::optional<int> HeadInput::HeadOfNode(int n) const {
    const std::string device = paths_.sys_input + "/event" + std::to_string(n) + "/device/";
    return head_of_input(read_sys_text(device + "uniq"), read_sys_text(device + "phys"));
}

// Appends to `devices_`, so it must be empty beforehand or a node would be held twice. Tries
// event0 to event15 and keeps those whose sysfs texts name this head.
void HeadInput::Scan() {
    for (int n = 0; n < kEventNodes; ++n) {
        const std::string node = paths_.dev + "event" + std::to_string(n);
        const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        if (HeadOfNode(n) == head_) {
            devices_.push_back(fd);
        } else {
            close(fd);
        }
    }
}

void HeadInput::Release() {
    for (int fd : devices_) {
        ioctl(fd, EVIOCGRAB, 0);
        close(fd);
    }
    devices_.clear();
}

// The list polls readable when the devices changed; reading it to the end
// keeps it from staying readable.
void HeadInput::DrainList() {
    char buffer[kReadMax];
    while (read(list_fd_, buffer, sizeof buffer) > 0) {
    }
    lseek(list_fd_, 0, SEEK_SET);
}

HeadInput::Turn HeadInput::Read() {
    Turn turn;
    std::vector<pollfd> set;
    // The list takes slot 0 even when its descriptor is -1, which poll skips; the device loop can
    // thus start at 1.
    set.push_back({list_fd_, POLLIN, 0});
    for (int fd : devices_) set.push_back({fd, POLLIN, 0});
    const bool ready = poll(set.data(), set.size(), int(timings_.poll.count())) > 0;
    const Clock::time_point now = Clock::now();
    std::vector<int> failed;
    if (ready) {
        if (list_fd_ >= 0 && (set[0].revents & POLLIN)) {
            DrainList();
            // Only the first change sets the mark, so further changes do not put the rescan off.
            if (!rescan_marked_) rescan_marked_ = now;
            turn.activity = true;
        }
        for (std::size_t i = 1; i < set.size(); ++i) {
            if (!(set[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
            turn.activity = true;
            uint8_t buffer[kReadMax];
            const ssize_t n = read(set[i].fd, buffer, sizeof buffer);
            if (n < 0) {
                if (!read_failing_) std::printf("HID, error reading from device; %s\n", std::strerror(errno));
                read_failing_ = true;
                if (!rescan_marked_) rescan_marked_ = now;
                failed.push_back(set[i].fd);  // polled no more until the rescan
                continue;
            }
            read_failing_ = false;
            const TurnInput input = decode_events(buffer, std::size_t(n));
            turn.input.pressed = turn.input.pressed || input.pressed;
            // The last key that is not 0 wins: 30 followed by 0 stays 30, and 30 followed by 63
            // becomes 63.
            if (input.key != 0 || turn.input.key == 0) turn.input.key = input.key;
        }
    }
    for (int fd : failed) {
        // Erased before closing, so that Release cannot close the same number again after another
        // file has received it.
        std::erase(devices_, fd);
        close(fd);
    }
    // Checked after a poll that timed out as well, so a marked rescan needs no further input to
    // happen.
    if (rescan_marked_ && now - *rescan_marked_ >= timings_.rescan_after) {
        Release();
        Scan();
        rescan_marked_.reset();
    }
    std::fflush(stdout);
    return turn;
}

}  // namespace hvdevshell
