// The places for connections of the request server. Root's peers (the link
// processes among them) may take any; the peers of other users share a part
// of them, and each user holds at most a share of that part, so that the
// idle connections of one never lock the others out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct ConnectionLimits {
    size_t all;       // connections of anyone
    size_t users;     // connections of peers other than root
    size_t per_user;  // connections of one user
};

// Whose share a connection takes.
struct ConnectionOwner {
    enum class Kind {
        kRoot,     // never counted against a share
        kUser,     // a peer on this host: `id` is the uid that created its socket
        kAddress,  // a peer whose user is not known: `id` is its IPv4 address (127.0.0.1 on this host)
    };
    Kind kind;
    uint32_t id;

    bool operator==(const ConnectionOwner&) const = default;
};

enum class ConnectionRefusal {
    kNone,
    kAllInUse,
    kUsersInUse,
    kShareInUse,  // the owner holds its whole share
};

// Whether one more connection of `owner` fits beside those `held` now.
ConnectionRefusal connection_refusal(std::span<const ConnectionOwner> held, const ConnectionOwner& owner,
                                     const ConnectionLimits& limits);
