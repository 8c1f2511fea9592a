// Who is at the far end of an accepted TCP connection on this host: the
// kernel's own record of the peer socket, asked through sock_diag.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <optional>

struct PeerSocket {
    uid_t uid;    // the user that created the socket, fixed by the kernel at creation
    ino_t inode;  // the socket's inode, as seen in /proc/<pid>/fd of its holders
};

// The socket whose own address is `peer` and whose remote address is
// `server`, in this process's network namespace. A live connection's
// 4-tuple names exactly one socket; none when the peer is not on this host
// (or already gone).
std::optional<PeerSocket> find_peer_socket(const sockaddr_in& server, const sockaddr_in& peer);

// Whether process `pid` holds a descriptor of the socket `inode`.
bool process_holds_socket(pid_t pid, ino_t inode);
