/*
 * Finds out who is behind a TCP connection on this host in two steps: a netlink query yields the
 * uid and inode of the peer's socket, and a walk over a process's descriptor links tells whether
 * that process holds this inode. A failed system call gives the same answer as a socket that is
 * not there, so callers can't tell the two apart. No state is kept between calls.
 */
#include "peer_socket.h"

#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

// Ports and addresses are in network byte order on both sides, so they compare without conversion.
bool same_end(const inet_diag_sockid& id, const sockaddr_in& own, const sockaddr_in& remote) {
    return id.idiag_sport == own.sin_port && id.idiag_dport == remote.sin_port &&
           id.idiag_src[0] == own.sin_addr.s_addr && id.idiag_dst[0] == remote.sin_addr.s_addr;
}

}  // namespace

std::optional<PeerSocket> find_peer_socket(const sockaddr_in& server, const sockaddr_in& peer) {
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::nullopt;
    DiagRequest request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;  // one exact socket, no dump
    request.body.sdiag_family = AF_INET;
    request.body.sdiag_protocol = IPPROTO_TCP;
    // Every state bit is set, so the request itself rules out no TCP state.
    request.body.idiag_states = ~0u;
    // Seen from the peer socket: its own end is the peer address.
    request.body.id.idiag_sport = peer.sin_port;
    request.body.id.idiag_dport = server.sin_port;
    request.body.id.idiag_src[0] = peer.sin_addr.s_addr;
    request.body.id.idiag_dst[0] = server.sin_addr.s_addr;
    // The socket is looked up by its addresses alone; these values tell the kernel not to compare
    // a cookie.
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<PeerSocket> found;
    alignas(nlmsghdr) char answer[8192];
    if (sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof request)) {
        ssize_t length;
        do {
            length = recv(fd, answer, sizeof answer, 0);
        } while (length < 0 && errno == EINTR);
        for (auto* message = reinterpret_cast<nlmsghdr*>(answer); length > 0 && NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            // An error reply, such as the one for no such socket, has another type and is passed
            // over, which leaves `found` empty.
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            if (diag->idiag_family == AF_INET && same_end(diag->id, peer, server)) {
                found = PeerSocket{static_cast<uid_t>(diag->idiag_uid), static_cast<ino_t>(diag->idiag_inode)};
            }
        }
    }
    close(fd);
    return found;
}

bool process_holds_socket(pid_t pid, ino_t inode) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* descriptors = opendir(folder.c_str());
    if (!descriptors) return false;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    bool held = false;
    while (const dirent* entry = readdir(descriptors)) {
        char target[64];
        const ssize_t length = readlinkat(dirfd(descriptors), entry->d_name, target, sizeof target);
        // For inode 12345 the link reads socket:[12345]. readlinkat() adds no terminator, so the
        // comparison goes by the length it returned.
        if (length > 0 && wanted.compare(0, std::string::npos, target, static_cast<size_t>(length)) == 0) {
            held = true;
            break;
        }
    }
    closedir(descriptors);
    return held;
}
