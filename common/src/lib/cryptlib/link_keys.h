// Keys derived from the connection's session key K: the record key, the
// index-0 packet key and the packet key K' of cipher indexes 1 to 3. Each is
// held in a block that Crypto++ wipes when it goes.
#pragma once

#include <crypto++/secblock.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace cryptlib {

constexpr std::size_t kLinkKeySize = 16;
using LinkKey = CryptoPP::FixedSizeSecBlock<uint8_t, kLinkKeySize>;
using LinkKeyView = std::span<const uint8_t, kLinkKeySize>;

inline LinkKeyView View(const LinkKey& key) { return LinkKeyView(key.data(), kLinkKeySize); }

// MD5(K[0..16) | K[1..16) | K[2..16) | K[3..16)), or MD5(SHA-1(K)) when the
// device asked for the derived form.
LinkKey RecordKey(LinkKeyView k, bool derived);

// MD5(K[0..16) | K[1..9) | K[2..10) | K[3..11)).
LinkKey Index0Key(LinkKeyView k);

// MD5(SHA-1(A) | MD5(SHA-1(K) | C)) from the two authenticator digests.
LinkKey PacketKey(LinkKeyView k, LinkKeyView server_digest, LinkKeyView client_digest);

}  // namespace cryptlib
