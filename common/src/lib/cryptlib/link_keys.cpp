/*
 * Derives the keys for records and packets from a link key K and, for packets, two digests. One
 * recipe hashes K with shifted pieces of itself by MD5; the other passes K through SHA-1 before
 * MD5. The results depend on the arguments alone, so equal inputs give equal keys.
 */
#include "cryptlib/link_keys.h"

#include "cryptlib/digest.h"

namespace cryptlib {
namespace {

using Sha1Block = CryptoPP::FixedSizeSecBlock<uint8_t, kSha1DigestSize>;

// MD5 over K followed by K's pieces [i, i + length) for i = 1, 2, 3.
LinkKey Md5OverShiftedKey(LinkKeyView k, std::size_t piece_end_offset) {
    Md5Context context;
    Md5Init(context);
    Md5Update(context, k);
    for (std::size_t i = 1; i <= 3; ++i) {
        // Offset 0 lets every piece run to the end of K, each one byte shorter than the last.
        // Offset 8 gives [1, 9), [2, 10) and [3, 11), so 24 bytes follow K.
        const std::size_t end = piece_end_offset == 0 ? kLinkKeySize : i + piece_end_offset;
        Md5Update(context, k.subspan(i, end - i));
    }
    LinkKey key;
    Md5Final(std::span<uint8_t, kMd5DigestSize>(key.data(), kMd5DigestSize), context);
    return key;
}

Sha1Block Sha1Of(LinkKeyView bytes) {
    // A Crypto++ SecBlock wipes its storage on destruction, so this digest of key material does
    // not linger in memory.
    Sha1Block digest;
    Sha1Digest(bytes, std::span<uint8_t, kSha1DigestSize>(digest.data(), kSha1DigestSize));
    return digest;
}

LinkKey Md5Of(std::span<const uint8_t> first, std::span<const uint8_t> second) {
    Md5Context context;
    Md5Init(context);
    Md5Update(context, first);
    Md5Update(context, second);
    LinkKey key;
    Md5Final(std::span<uint8_t, kMd5DigestSize>(key.data(), kMd5DigestSize), context);
    return key;
}

}  // namespace

LinkKey RecordKey(LinkKeyView k, bool derived) {
    if (derived) {
        const Sha1Block sha = Sha1Of(k);
        // The empty second part adds nothing to the hash, which leaves MD5(SHA-1(K)).
        return Md5Of(std::span<const uint8_t>(sha.data(), sha.size()), {});
    }
    return Md5OverShiftedKey(k, 0);
}

LinkKey Index0Key(LinkKeyView k) { return Md5OverShiftedKey(k, 8); }

// Computes MD5(SHA-1(server_digest) | MD5(SHA-1(k) | client_digest)), where | joins bytes. The two
// digests enter at different depths, so swapping them gives another key.
LinkKey PacketKey(LinkKeyView k, LinkKeyView server_digest, LinkKeyView client_digest) {
    const Sha1Block sha_k = Sha1Of(k);
    const LinkKey inner = Md5Of(std::span<const uint8_t>(sha_k.data(), sha_k.size()), client_digest);
    const Sha1Block sha_a = Sha1Of(server_digest);
    return Md5Of(std::span<const uint8_t>(sha_a.data(), sha_a.size()), View(inner));
}

}  // namespace cryptlib
