// One UDP datagram with its source and the local address it arrived on.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <span>

// Receives one datagram on a socket that has IP_PKTINFO turned on. `flags`
// go to recvmsg as they are: with MSG_TRUNC the result is the datagram's own
// length even when only part of it fit into `buffer`. `local_address` (network
// order) is set only when the kernel reported it; `from` is cleared when the
// source is not an IPv4 address. Returns what recvmsg returns.
ssize_t receive_datagram_with_local_address(int fd, std::span<std::uint8_t> buffer, int flags, sockaddr_in& from,
                                            std::uint32_t& local_address);
