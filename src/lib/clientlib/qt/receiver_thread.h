// The listening side of discovery: one UDP socket, shared with the sender,
// read with a short time-out so that a stop is noticed promptly. Information
// replies become device records, boot-server answers server names.
#pragma once

#include "clientlib/qt/locator.h"

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// Large enough for a burst of answers to one broadcast.
constexpr int kReceiverSocketBuffer = 1 << 20;
constexpr std::size_t kReceiverBufferSize = 2048;

class ReceiverThread {
public:
    ReceiverThread(Locator* locator, std::uint32_t interface_filter);
    ~ReceiverThread();
    ReceiverThread(const ReceiverThread&) = delete;
    ReceiverThread& operator=(const ReceiverThread&) = delete;

    // Opens the socket, then starts the thread; the socket exists before
    // the first search can send through it.
    void Start();
    // Stops the thread: clears the running flag and shuts the socket down,
    // which wakes a receive. The thread closes the socket as it ends, so its
    // number is never reused under a receive in progress.
    void CloseSocket();
    // Returns when the thread has ended.
    void Join();
    // One datagram as received: `length` is its own, `datagram` what of it
    // fitted the buffer; `interface_address` is where it arrived, 0 unknown.
    void HandleDatagram(std::span<const std::uint8_t> datagram, std::size_t length, const sockaddr_in& from,
                        std::uint32_t interface_address);
    // -1 when there is none or it is shut down.
    int Socket() const { return running_ ? socket_.load() : -1; }

private:
    void Open();
    void run();
    void Receive();
    void OnBootAnswer(std::span<const std::uint8_t> datagram, const sockaddr_in& from, std::uint32_t interface_address);

    Locator* locator_;
    std::uint32_t interface_filter_;
    std::mutex lock_;
    std::atomic<int> socket_{-1};
    std::atomic<bool> running_{false};
    std::array<std::uint8_t, kReceiverBufferSize> buffer_{};
    std::thread thread_;
};
