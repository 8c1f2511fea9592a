// A boot device for tests and the benchmark: one UDP socket that sends
// request datagrams of exact lengths, reads the replies field by field from
// the published offsets, and fetches whole images block by block.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bootprobe {

using namespace std::chrono_literals;

inline constexpr uint16_t kServerPort = 1283;
inline constexpr size_t kBlockReplyBytes = 1036;
inline constexpr size_t kServerInfoBytes = 1036;
inline constexpr size_t kImageListBytes = 564;

// Runs `work` on a thread that has joined the network namespace of `pid`
// (0: this process's own); sockets made there stay in that namespace. False
// when the namespace cannot be joined.
bool run_in_netns(pid_t pid, const std::function<void()>& work);
// A UDP socket bound to `from`:0, made in the network namespace of `pid`;
// -1 on failure.
int open_udp_socket(const std::string& from, pid_t pid = 0);

// A request datagram: offset, reserved, type, number, cut or zero-padded to
// `length` bytes.
std::vector<uint8_t> request_bytes(uint32_t type, uint32_t number, uint32_t offset = 0, size_t length = 16);
// A type-5 request: the name from byte 12, ending with the datagram.
std::vector<uint8_t> named_request_bytes(std::string_view name, uint32_t offset = 0);

struct BlockReply {
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t percent = 0;
    std::array<uint8_t, 1024> data{};
};
// Exactly 1036 bytes; none otherwise.
std::optional<BlockReply> parse_block_reply(std::span<const uint8_t> bytes);

struct ListEntry {
    std::u16string name;  // the 32 units as sent
    std::array<uint8_t, 4> address_bytes{};
};
struct ListReply {
    size_t length = 0;
    bool zero_prefix = false;  // the first twelve bytes
    uint32_t magic = 0;
    uint32_t count = 0;
    std::vector<ListEntry> entries;  // every whole entry in the datagram
    bool zero_tail = false;          // everything after the entries the count names
};
std::optional<ListReply> parse_list_reply(std::span<const uint8_t> bytes);
// The console's own check of a server-information reply.
bool passes_console_check(std::span<const uint8_t> bytes);
// The name up to its first zero unit, as bytes.
std::string narrow_name(const std::u16string& units);

// The first-block patch as the probe reads it from the data bytes.
struct Patch {
    std::array<uint8_t, 4> address{};
    uint32_t zero_20 = 0, zero_24 = 0, mark = 0, sequence = 0;
    std::array<uint8_t, 4> address_again{};
    std::array<uint8_t, 16> name{};
};
Patch read_patch(const std::array<uint8_t, 1024>& data);
// Whether byte `at` of a first block is one the patch writes.
bool patched_byte(size_t at);

struct Datagram {
    std::vector<uint8_t> bytes;
    sockaddr_in from{};
};

class BootProbe {
public:
    // Takes `fd`; sends to `server`:`port`.
    explicit BootProbe(int fd, std::string server = "127.0.0.1", uint16_t port = kServerPort);
    ~BootProbe();
    BootProbe(const BootProbe&) = delete;
    BootProbe& operator=(const BootProbe&) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    bool Send(std::span<const uint8_t> bytes);
    bool SendTo(std::span<const uint8_t> bytes, const std::string& server);
    std::optional<Datagram> Receive(std::chrono::milliseconds timeout = 10s);

    // Sends a server-information request and reads the next datagram: true
    // when it is that reply, so the request before it got none (one worker
    // answers in arrival order).
    bool NothingBeforeServerInfo();

    // One block: the request and its reply, or none.
    std::optional<BlockReply> Block(uint32_t type, uint32_t number, uint32_t offset,
                                    std::chrono::milliseconds timeout = 10s);
    // A whole image, block by block up to its size; `first` gets the first
    // block's reply. None when a block gets no reply or a wrong one.
    std::optional<std::vector<uint8_t>> FetchImage(uint32_t type, uint32_t number, BlockReply* first = nullptr);

private:
    int fd_;
    sockaddr_in server_{};
};

}  // namespace bootprobe
