/*
 * Judges one new connection against a snapshot of those held now: the cap for everyone comes first
 * and binds root too, then root passes, and others must fit both the users' part and their own
 * share.
 */
#include "connection_shares.h"

#include <algorithm>

ConnectionRefusal connection_refusal(std::span<const ConnectionOwner> held, const ConnectionOwner& owner,
                                     const ConnectionLimits& limits) {
    if (held.size() >= limits.all) return ConnectionRefusal::kAllInUse;
    if (owner.kind == ConnectionOwner::Kind::kRoot) return ConnectionRefusal::kNone;
    const auto users = std::count_if(held.begin(), held.end(), [](const ConnectionOwner& other) {
        return other.kind != ConnectionOwner::Kind::kRoot;
    });
    // With `users` at 6 and six places held by others than root, a seventh user is refused even if
    // that user holds none.
    if (static_cast<size_t>(users) >= limits.users) return ConnectionRefusal::kUsersInUse;
    if (static_cast<size_t>(std::count(held.begin(), held.end(), owner)) >= limits.per_user)
        return ConnectionRefusal::kShareInUse;
    return ConnectionRefusal::kNone;
}
