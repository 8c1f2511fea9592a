// A small TFTP reader for the benchmark: one read request with a block size
// option, then DATA and ACK in lock step, as tftpd-hpa expects.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace bench {

inline constexpr uint16_t kTftpPort = 69;

// The first datagram of a transfer: RRQ for `file`, octet mode, blksize.
std::string tftp_read_request(const std::string& file, unsigned block_size);

// Reads `file` whole over the socket `fd` from `server`:69; the bytes
// received, or -1 when the transfer failed.
long long tftp_fetch(int fd, const sockaddr_in& server, const std::string& file, unsigned block_size = 1024);

}  // namespace bench
