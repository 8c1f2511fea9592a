// The device's USB attach request: the attach tool runs with an argument
// vector (no shell), its path a setting, and the device's bus id checked
// before it becomes an argument of a program that runs as root.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

constexpr const char* kDefaultUsbipPath = "/usr/sbin/usbip";
constexpr const char* kUsbipAttachOption = "--attach";
// The command line made of the tool's path and its three arguments.
constexpr size_t kMaxAttachCommandLine = 1023;

// Why a request is refused; nullptr when it may run.
const char* RefuseUsbAttach(const std::string& tool, const std::string& peer_address, const std::string& bus_id);

// Runs `tool --attach <peer address> <bus id>` and waits for it at most
// `limit`, or until `cancel` turns true; then the tool's process group is
// killed (the exit status is not used). A refused request is logged and dropped.
void RunUsbAttach(const std::string& tool, const std::string& peer_address, const std::string& bus_id,
                  std::chrono::milliseconds limit, const std::atomic<bool>& cancel);

// Runs the device's attach requests one after another on a thread of its
// own (started with the first request), so that a slow tool holds neither the receive thread nor the link's
// end. Requests beyond a few waiting ones are dropped.
class UsbAttachWorker {
public:
    UsbAttachWorker(std::string tool, std::chrono::milliseconds limit);
    ~UsbAttachWorker();  // Stop()
    UsbAttachWorker(const UsbAttachWorker&) = delete;
    UsbAttachWorker& operator=(const UsbAttachWorker&) = delete;

    // Queues a request; never waits for the tool.
    void Request(const std::string& peer_address, const std::string& bus_id);
    // Drops what waits, kills the running tool's group and ends the thread.
    void Stop();

private:
    void Work();

    const std::string tool_;
    const std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::string, std::string>> waiting_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
