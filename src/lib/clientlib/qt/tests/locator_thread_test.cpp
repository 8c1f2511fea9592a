// The Locator's threads against a fake device on loopback (a port of this
// test's own): probes of a range scan, answers turned into records on the
// receiver thread while the owner reads the lists, and a stop in the middle
// of a slow scan. Also run under ThreadSanitizer; under AddressSanitizer a
// thread that outlived its Locator would be a use after free.
#include "clientlib/qt/locator.h"
#include "clientlib/qt/sender_thread.h"

#include "clientlib/keld_requests.h"
#include "locator_replies.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace locator_test;
using namespace std::chrono_literals;

std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A sanitizer starts a thread of its own with the process's first thread:
// the count before a test is taken after one.
std::size_t baseline_thread_count() {
    std::thread([] {}).join();
    return thread_count();
}

// A device on 127.0.0.1 at a port the kernel chose.
class FakeDevice {
public:
    FakeDevice() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        socklen_t length = sizeof at;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length);
        port_ = ntohs(at.sin_port);
    }
    ~FakeDevice() { close(fd_); }
    std::uint16_t port() const { return port_; }

    // The next probe, or none within `timeout`; `from` is where it came from.
    std::optional<Bytes> Receive(sockaddr_in& from, std::chrono::milliseconds timeout) {
        pollfd readable{fd_, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
        Bytes bytes(2048);
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) return std::nullopt;
        bytes.resize(static_cast<std::size_t>(n));
        return bytes;
    }
    void Send(const Bytes& bytes, const sockaddr_in& to) {
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

Locator* scanning_loopback(const FakeDevice& device) {
    auto* locator = new Locator({device.port(), device.port()});
    const std::uint32_t home = inet_addr("127.0.0.1");
    locator->SetSearchSettings(kSearchRanges, home, home, home, home, home, home, home, home, home, home);
    return locator;
}

TEST(LocatorThreads, ReleasedInTheMiddleOfASlowScanLeavesNoThread) {
    const std::size_t threads_before = baseline_thread_count();
    FakeDevice device;
    Locator* locator = scanning_loopback(device);
    std::atomic<int> done{0};
    locator->SetSearchDoneCallback([&] { ++done; });
    locator->StartThreads();
    // Far longer than the test's time-out: only a wait that the stop
    // interrupts lets Release return.
    locator->StartSearch(3600 * 1000);
    locator->StartSearch(3600 * 1000);   // the running scan goes on
    std::this_thread::sleep_for(150ms);  // the receiver is in its receive, the sender in its pause
    locator->Release();
    EXPECT_EQ(thread_count(), threads_before);
    EXPECT_EQ(done, 1);  // the stopped scan still ends its search
    sockaddr_in from{};
    EXPECT_FALSE(device.Receive(from, 0ms)) << "probed after the stop";
}

TEST(LocatorThreads, AnswersBecomeRecordsWhileTheOwnerReadsTheLists) {
    const std::size_t threads_before = baseline_thread_count();
    FakeDevice device;
    LocatorPtr locator(scanning_loopback(device));
    std::mutex heard_lock;
    QStringList progress;
    std::atomic<int> done{0};
    std::atomic<int> new_records{0};
    locator->SetProgressCallback([&](const QString& address) {
        std::lock_guard lock(heard_lock);
        progress << address;
    });
    locator->SetSearchDoneCallback([&] { ++done; });
    locator->SetDeviceCallback([&](int event, KeldDev*) { new_records += event == kLocatorNewDevice; });
    locator->StartThreads();
    locator->StartSearch(1);

    // Each probe is answered by 20 devices, and a boot server names itself.
    constexpr int kDevices = 100;
    std::thread answers([&] {
        sockaddr_in from{};
        for (int probe = 0; probe < 5; ++probe) {
            const auto bytes = device.Receive(from, 20s);
            if (!bytes) return;
            EXPECT_EQ(*bytes, keld_build_probe(kKeldSeqDiscovery));
            for (int i = 0; i < kDevices / 5; ++i) {
                const int n = probe * kDevices / 5 + i;
                device.Send(info_reply(300, static_cast<std::uint8_t>(n), "10.99.0.10", 0, "127.0.0.1"), from);
                device.Send(keld_build_boot_answer("server" + std::to_string(n), inet_addr("127.0.0.1")), from);
            }
        }
    });
    // The owner's side at the same time.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (new_records < kDevices && std::chrono::steady_clock::now() < deadline) {
        DeviceSnapshot devices(*locator);
        for (KeldDev* record : *devices) {
            QString name;
            record->ColumnText(kColumnComputerName, name);
        }
        if (KeldDev* found = locator->FindByAddress(inet_addr("10.99.0.10"))) found->Release();
        locator->BootServerName(inet_addr("127.0.0.1"));
    }
    answers.join();
    EXPECT_EQ(new_records, kDevices);
    for (const auto until = std::chrono::steady_clock::now() + 20s;
         done == 0 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(done, 1);
    {
        std::lock_guard lock(heard_lock);
        EXPECT_EQ(progress, QStringList({"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1"}));
    }
    EXPECT_EQ(locator->BootServerName(inet_addr("127.0.0.1")), "server0");
    locator.reset();
    EXPECT_EQ(thread_count(), threads_before);
}

}  // namespace
