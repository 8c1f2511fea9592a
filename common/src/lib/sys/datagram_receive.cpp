/*
 * Wraps one recvmsg call and picks the local address out of the control messages that come with
 * the datagram.
 */
#include "sys/datagram_receive.h"

#include <sys/socket.h>

#include <cstring>

ssize_t receive_datagram_with_local_address(int fd, std::span<std::uint8_t> buffer, int flags, sockaddr_in& from,
                                            std::uint32_t& local_address) {
    // Aligned for the cmsghdr the macros read from it, with 64 bytes to spare for other control
    // messages.
    alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in_pktinfo)) + 64] = {};
    iovec vector{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t received = recvmsg(fd, &message, flags);
    if (received < 0) return received;
    // The kernel writes back the real address length; another size means from holds no complete
    // sockaddr_in.
    if (message.msg_namelen != sizeof from) from = {};
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO &&
            header->cmsg_len >= CMSG_LEN(sizeof(in_pktinfo))) {
            in_pktinfo info;
            // Copied bytewise because the payload need not be aligned for in_pktinfo.
            std::memcpy(&info, CMSG_DATA(header), sizeof info);
            local_address = info.ipi_spec_dst.s_addr;
        }
    }
    return received;
}
