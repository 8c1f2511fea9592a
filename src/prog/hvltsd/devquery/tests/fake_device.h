// A network device on loopback that answers UDP requests as a test scripts
// it, and a stranger at another loopback address that can answer in its place.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class FakeDevice {
public:
    using Bytes = std::vector<std::uint8_t>;
    // Called for each request with the sender; it answers through Reply and
    // ReplyAsStranger.
    using Script = std::function<void(FakeDevice& device, const Bytes& request, const sockaddr_in& from)>;

    explicit FakeDevice(Script script);
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    std::uint32_t Address() const;  // network byte order
    std::uint16_t Port() const;     // host order
    void Reply(const Bytes& datagram, const sockaddr_in& to);
    void ReplyAsStranger(const Bytes& datagram, const sockaddr_in& to);
    std::vector<Bytes> Requests();

private:
    void Serve();

    Script script_;
    int socket_ = -1;
    int stranger_ = -1;
    int stop_[2] = {-1, -1};
    sockaddr_in address_{};
    std::mutex mutex_;
    std::vector<Bytes> requests_;
    std::thread thread_;
};

// The device at 127.0.0.1, the stranger at 127.0.0.2 (both loopback).
constexpr const char* kDeviceAddress = "127.0.0.1";
constexpr const char* kStrangerAddress = "127.0.0.2";
