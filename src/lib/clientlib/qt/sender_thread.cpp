#include "clientlib/qt/sender_thread.h"

#include "clientlib/keld_requests.h"
#include "clientlib/qt/discovery_thread.h"
#include "clientlib/qt/receiver_thread.h"

#include <arpa/inet.h>
#include <sys/socket.h>

namespace {

constexpr std::uint32_t kBroadcastAddress = 0xFFFFFFFF;  // 255.255.255.255
constexpr std::uint32_t kAllHostsGroup = 0xE0000001;     // 224.0.0.1

}  // namespace

std::atomic<int> SenderThread::running_count_{0};

void scan_range(LocatorRange range, const std::function<bool()>& running,
                const std::function<void(std::uint32_t)>& probe) {
    if (range.first == 0 || range.last == 0 || range.last < range.first) return;
    // 64 bits, so a range ending at 255.255.255.255 ends too.
    for (std::uint64_t address = range.first; address <= range.last && running(); ++address) {
        const std::uint32_t low = address & 0xFF;
        if (low == 0) continue;
        if (low == 0xFF) return;
        probe(static_cast<std::uint32_t>(address));
    }
}

SenderThread::SenderThread(Locator* locator, ReceiverThread* receiver) : locator_(locator), receiver_(receiver) {}

SenderThread::~SenderThread() { Join(); }

void SenderThread::Start() {
    if (active_) return;
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard lock(pause_lock_);
        running_ = true;
    }
    active_ = true;
    thread_ = start_discovery_thread("sender", [this] {
        // Also when the run fails, so that the next search starts again.
        const struct Ended {
            std::atomic<bool>& active;
            ~Ended() { active = false; }
        } ended{active_};
        run();
    });
}

void SenderThread::Stop() {
    {
        std::lock_guard lock(pause_lock_);
        running_ = false;
    }
    pause_wake_.notify_all();
}

void SenderThread::Join() {
    Stop();
    if (thread_.joinable()) thread_.join();
}

bool SenderThread::Pause() {
    std::unique_lock lock(pause_lock_);
    pause_wake_.wait_for(lock, std::chrono::milliseconds(delay_ms_), [this] { return !running_; });
    return running_;
}

void SenderThread::SendProbe(std::uint32_t address, std::uint16_t port) {
    const int fd = receiver_ ? receiver_->Socket() : -1;
    if (fd < 0) return;
    const KeldDatagram probe = keld_build_probe(sequence_);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    // Failed sends are not reported: a device that is not reached is not live.
    (void)sendto(fd, probe.data(), probe.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void SenderThread::SendBootQuery() {
    const int fd = receiver_ ? receiver_->Socket() : -1;
    if (fd < 0) return;
    const KeldDatagram query = keld_build_boot_query();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(locator_->Ports().boot_server);
    to.sin_addr.s_addr = htonl(kBroadcastAddress);
    (void)sendto(fd, query.data(), query.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void SenderThread::run() {
    if (!locator_ || !receiver_ || receiver_->Socket() < 0) return;
    ++running_count_;
    const LocatorSearchPlan plan = locator_->SearchPlan();
    const std::uint16_t port = locator_->Ports().device;
    if (plan.method != kSearchRanges) {
        SendProbe(plan.method == kSearchMulticast ? kAllHostsGroup : kBroadcastAddress, port);
        --running_count_;
        return;
    }
    const auto running = [this] {
        std::lock_guard lock(pause_lock_);
        return running_;
    };
    for (const LocatorRange& range : plan.ranges) {
        scan_range(range, running, [&](std::uint32_t address) {
            if (!Pause()) return;
            SendProbe(address, port);
            locator_->ReportProgress(address);
        });
    }
    if (--running_count_ == 0) locator_->ReportSearchDone();
}
