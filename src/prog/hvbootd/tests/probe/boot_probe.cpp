/*
 * Plays the device side of the boot protocol: it builds requests byte by byte, sends them over one
 * UDP socket and decodes the replies from fixed little-endian offsets, without the server's own
 * structures. A descriptor from open_udp_socket goes to a BootProbe, which then owns it. Send and
 * Receive are the base that Block and NothingBeforeServerInfo build on, and FetchImage repeats
 * Block until the image is complete. Receive takes whichever datagram is next in the queue, so a
 * reply left unread is mistaken for the answer to a later request.
 */
#include "boot_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "byteorder/little_endian.h"

namespace bootprobe {
namespace {

// There is no bounds check: callers must first make sure that at least `at` + 4 bytes are there.
uint32_t word(std::span<const uint8_t> bytes, size_t at) { return byteorder::load_le32(bytes.data() + at); }

// The host must be a numeric dotted address, because inet_pton does no name lookup.
sockaddr_in address_of(const std::string& host, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    return address;
}

// An entry is 32 two-byte units plus 4 address bytes. Entries follow 12 leading bytes, the magic
// and the count, so a 564-byte list holds (564 - 20) / 68 = 8 of them.
constexpr size_t kEntryBytes = 68;
constexpr size_t kEntriesAt = 20;

}  // namespace

bool run_in_netns(pid_t pid, const std::function<void()>& work) {
    bool joined = pid == 0;
    // setns changes only the calling thread's namespace.
    std::thread worker([&] {
        if (pid != 0) {
            const std::string path = "/proc/" + std::to_string(pid) + "/ns/net";
            const int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            // `joined` is still false here, so the caller learns of the failure and `work` does
            // not run.
            if (ns < 0) return;
            joined = setns(ns, CLONE_NEWNET) == 0;
            close(ns);
            if (!joined) return;
        }
        work();
    });
    // The lambda refers to locals of this function, so the thread must end before they go. The
    // join also makes its write to `joined` visible here.
    worker.join();
    return joined;
}

int open_udp_socket(const std::string& from, pid_t pid) {
    // This value stands when the namespace cannot be joined, because the lambda below is then not
    // called.
    int result = -1;
    run_in_netns(pid, [&] {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in source = address_of(from, 0);
        if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0) {
            result = fd;
        } else if (fd >= 0) {
            close(fd);
        }
    });
    return result;
}

std::vector<uint8_t> request_bytes(uint32_t type, uint32_t number, uint32_t offset, size_t length) {
    // The buffer has at least 16 bytes so that all the stores fit, and is cut afterwards. A length
    // of 12 drops the number again, and a length of 20 leaves four zero bytes at the end.
    std::vector<uint8_t> bytes(std::max<size_t>(length, 16), 0);
    byteorder::store_le32(bytes.data(), offset);
    byteorder::store_le32(bytes.data() + 8, type);
    byteorder::store_le32(bytes.data() + 12, number);
    bytes.resize(length);
    return bytes;
}

std::vector<uint8_t> named_request_bytes(std::string_view name, uint32_t offset) {
    // Cutting at 12 removes the number field, and the name takes its place. No terminator is
    // added, so the datagram's length alone marks where the name ends.
    std::vector<uint8_t> bytes = request_bytes(5, 0, offset, 12);
    bytes.insert(bytes.end(), name.begin(), name.end());
    return bytes;
}

std::optional<BlockReply> parse_block_reply(std::span<const uint8_t> bytes) {
    if (bytes.size() != kBlockReplyBytes) return std::nullopt;
    BlockReply reply;
    reply.offset = word(bytes, 0);
    reply.size = word(bytes, 4);
    reply.percent = word(bytes, 8);
    std::copy_n(bytes.begin() + 12, reply.data.size(), reply.data.begin());
    return reply;
}

std::optional<ListReply> parse_list_reply(std::span<const uint8_t> bytes) {
    if (bytes.size() < kEntriesAt) return std::nullopt;
    ListReply reply;
    reply.length = bytes.size();
    reply.zero_prefix = std::all_of(bytes.begin(), bytes.begin() + 12, [](uint8_t b) { return b == 0; });
    reply.magic = word(bytes, 12);
    reply.count = word(bytes, 16);
    // A partial entry at the end is not parsed, so every read stays inside the datagram whatever
    // count it claims.
    for (size_t at = kEntriesAt; at + kEntryBytes <= bytes.size(); at += kEntryBytes) {
        ListEntry entry;
        for (size_t unit = 0; unit < 32; ++unit)
            entry.name.push_back(char16_t(byteorder::load_le16(&bytes[at + 2 * unit])));
        std::copy_n(bytes.begin() + at + 64, 4, entry.address_bytes.begin());
        reply.entries.push_back(entry);
    }
    // With a count of 2 the used part ends at 20 + 2 * 68 = 156 and the rest must be zero. A count
    // larger than the entries present is capped, which keeps the start of the tail within the
    // buffer.
    const size_t used = kEntriesAt + std::min<size_t>(reply.count, reply.entries.size()) * kEntryBytes;
    reply.zero_tail = std::all_of(bytes.begin() + used, bytes.end(), [](uint8_t b) { return b == 0; });
    return reply;
}

bool passes_console_check(std::span<const uint8_t> bytes) {
    // The size test has to come first, since the reads after it assume a full-length reply.
    return bytes.size() == kServerInfoBytes &&
           std::all_of(bytes.begin(), bytes.begin() + 12, [](uint8_t b) { return b == 0; }) &&
           word(bytes, 12) == 0xAA550003;
}

std::string narrow_name(const std::u16string& units) {
    std::string name;
    for (char16_t unit : units) {
        if (unit == 0) break;
        // Only the low byte is kept, so 0xFFE9 and 0x00E9 both come back as 0xE9. Compare the
        // units themselves where the extension matters.
        name.push_back(static_cast<char>(unit & 0xFF));
    }
    return name;
}

Patch read_patch(const std::array<uint8_t, 1024>& data) {
    Patch patch;
    std::copy_n(data.begin() + 16, 4, patch.address.begin());
    patch.zero_20 = byteorder::load_le32(&data[20]);
    patch.zero_24 = byteorder::load_le32(&data[24]);
    patch.mark = byteorder::load_le32(&data[28]);
    patch.sequence = byteorder::load_le32(&data[32]);
    std::copy_n(data.begin() + 64, 4, patch.address_again.begin());
    std::copy_n(data.begin() + 68, 16, patch.name.begin());
    return patch;
}

// The ranges match what read_patch reads: 16 to 35 is the address, two zero words, the mark and
// the sequence; 64 to 83 is the address again and the 16-byte name.
bool patched_byte(size_t at) { return (at >= 16 && at < 36) || (at >= 64 && at < 84); }

BootProbe::BootProbe(int fd, std::string server, uint16_t port) : fd_(fd), server_(address_of(server, port)) {}

BootProbe::~BootProbe() {
    if (fd_ >= 0) close(fd_);
}

bool BootProbe::Send(std::span<const uint8_t> bytes) {
    return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&server_), sizeof server_) ==
           static_cast<ssize_t>(bytes.size());
}

bool BootProbe::SendTo(std::span<const uint8_t> bytes, const std::string& server) {
    // Only the address changes; the port stays the one given to the constructor.
    const sockaddr_in to = address_of(server, ntohs(server_.sin_port));
    return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(bytes.size());
}

std::optional<Datagram> BootProbe::Receive(std::chrono::milliseconds timeout) {
    pollfd wait{fd_, POLLIN, 0};
    // A timeout and a poll error both end as no datagram.
    if (poll(&wait, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
    Datagram datagram;
    // The buffer is well above the 1036 bytes of the largest reply, so an overlong reply shows its
    // excess length and fails the parsers' size checks.
    datagram.bytes.resize(4096);
    socklen_t length = sizeof datagram.from;
    // Linux can report a socket readable and then drop the datagram for a bad checksum. Without
    // MSG_DONTWAIT the call could then block past the timeout.
    const ssize_t got = recvfrom(fd_, datagram.bytes.data(), datagram.bytes.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&datagram.from), &length);
    if (got < 0) return std::nullopt;
    datagram.bytes.resize(static_cast<size_t>(got));
    return datagram;
}

bool BootProbe::NothingBeforeServerInfo() {
    if (!Send(request_bytes(3, 0, 0, 20))) return false;
    const std::optional<Datagram> next = Receive();
    return next && passes_console_check(next->bytes) && word(next->bytes, 16) == 1;
}

std::optional<BlockReply> BootProbe::Block(uint32_t type, uint32_t number, uint32_t offset,
                                           std::chrono::milliseconds timeout) {
    if (!Send(request_bytes(type, number, offset))) return std::nullopt;
    const std::optional<Datagram> reply = Receive(timeout);
    if (!reply) return std::nullopt;
    return parse_block_reply(reply->bytes);
}

std::optional<std::vector<uint8_t>> BootProbe::FetchImage(uint32_t type, uint32_t number, BlockReply* first) {
    std::vector<uint8_t> image;
    // The offset has 64 bits because it can step past the 32-bit range: for a size of 0xFFFFFFFF
    // the last block starts at 0xFFFFFC00, and adding 1024 would wrap to 0 and start over.
    uint64_t offset = 0;
    uint32_t size = 0;
    // The size is known only after the first reply, so one block is always requested. A size of
    // zero then gives an empty image, not a failure.
    do {
        const std::optional<BlockReply> block = Block(type, number, static_cast<uint32_t>(offset));
        // Every later block must repeat the first one's size, so an image that changes during the
        // transfer is rejected.
        if (!block || block->offset != offset || (offset > 0 && block->size != size)) return std::nullopt;
        if (offset == 0) {
            size = block->size;
            if (first) *first = *block;
        }
        // The last block is cut to what remains: 2500 bytes are taken as 1024, 1024 and 452.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(block->data.size(), size - offset));
        image.insert(image.end(), block->data.begin(), block->data.begin() + take);
        offset += block->data.size();
    } while (offset < size);
    return image;
}

}  // namespace bootprobe
