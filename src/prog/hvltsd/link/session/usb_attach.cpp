/*
 * Vets USB attach requests and runs the attach tool for them one by one, off the caller's thread.
 * Request queues an address and bus id under mutex_ and wakes Work, which passes them to
 * RunUsbAttach with the mutex released. stopping_ both ends Work's loop and serves as the running
 * tool's cancel flag, so Stop reaches a run in progress. It is not reset, so a stopped worker
 * takes no more requests.
 */
#include "link/session/usb_attach.h"

#include <algorithm>

#include "sys/log.h"
#include "sys/run_program.h"

const char* RefuseUsbAttach(const std::string& tool, const std::string& peer_address, const std::string& bus_id) {
    if (tool.empty() || tool.front() != '/') return "the tool's path is not absolute";
    if (bus_id.empty()) return "the bus id is empty";
    // The tool would take it for an option.
    if (bus_id.front() == '-') return "the bus id begins with '-'";
    // The unsigned parameter matters: as a signed char, a byte such as 0xC3 would be negative and
    // fall below 0x20.
    if (std::any_of(bus_id.begin(), bus_id.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
        return "the bus id holds control characters";
    }
    // Each 1 is a separating space. With the default path, 15 + 1 + 8 + 1 + 1 = 26 characters are
    // taken, which leaves 997 for address and bus id together.
    size_t line = tool.size() + 1 + std::char_traits<char>::length(kUsbipAttachOption) + 1 + peer_address.size() + 1 +
                  bus_id.size();
    if (line > kMaxAttachCommandLine) return "the command line would be too long";
    return nullptr;
}

namespace {

// A device that asks again and again while the tool hangs gains nothing.
constexpr size_t kMaxWaitingAttachRequests = 4;

}  // namespace

void RunUsbAttach(const std::string& tool, const std::string& peer_address, const std::string& bus_id,
                  std::chrono::milliseconds limit, const std::atomic<bool>& cancel) {
    if (const char* reason = RefuseUsbAttach(tool, peer_address, bus_id)) {
        HV_LOG(LOG_LEVEL_ERROR, "USB attach request of %s refused: %s", peer_address.c_str(), reason);
        return;
    }
    BoundedRun run = run_program_bounded(tool, {kUsbipAttachOption, peer_address, bus_id}, limit, cancel);
    if (run.cut == ProgramCut::kTimedOut) {
        HV_LOG(LOG_LEVEL_ERROR, "%s %s %s did not end within %lld ms and was killed", tool.c_str(), kUsbipAttachOption,
               peer_address.c_str(), static_cast<long long>(limit.count()));
        return;
    }
    HV_LOG(LOG_LEVEL_DEBUG, "%s %s %s: status %d", tool.c_str(), kUsbipAttachOption, peer_address.c_str(), run.status);
}

UsbAttachWorker::UsbAttachWorker(std::string tool, std::chrono::milliseconds limit)
    : tool_(std::move(tool)), limit_(limit) {}

UsbAttachWorker::~UsbAttachWorker() { Stop(); }

void UsbAttachWorker::Request(const std::string& peer_address, const std::string& bus_id) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_.load()) return;
        // The request being run has already left the queue, so one running and four waiting are
        // held and the next is dropped.
        if (waiting_.size() >= kMaxWaitingAttachRequests) {
            HV_LOG(LOG_LEVEL_WARN, "USB attach request of %s dropped: %zu requests wait already", peer_address.c_str(),
                   waiting_.size());
            return;
        }
        waiting_.emplace_back(peer_address, bus_id);
        // Most links never ask: the thread starts with the first request.
        if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
    }
    wake_.notify_one();
}

void UsbAttachWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so that Work cannot miss it between testing its condition and going
        // to sleep, and Request cannot start a thread after it.
        stopping_.store(true);
        waiting_.clear();
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void UsbAttachWorker::Work() {
    for (;;) {
        std::pair<std::string, std::string> request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_.load() || !waiting_.empty(); });
            if (stopping_.load()) return;
            request = std::move(waiting_.front());
            waiting_.pop_front();
        }
        RunUsbAttach(tool_, request.first, request.second, limit_, stopping_);
    }
}
