/*
 * Sorts one received datagram into a reply kind and keeps no state between calls. The hello test
 * runs first, on the mark at byte 8 and the sequence at 10; other datagrams must show the magic, a
 * type and the echoed sequence. What fits neither form keeps the default kIgnored.
 */
#include "console/commands/sender_reply.h"

#include "clientlib/keld_cursor.h"
#include "clientlib/keld_records.h"

namespace {

// A hello reply must reach the identity words; a typed reply its error word.
constexpr std::size_t kHelloReplyMinSize = 52;
// The error word fills bytes 32 to 35, hence 36; the identity words fill 44 to 51, hence 52 above.
constexpr std::size_t kTypedReplyMinSize = 36;

bool IsHelloReply(std::span<const std::uint8_t> datagram, bool hello_pending, std::uint16_t sequence) {
    if (!hello_pending || datagram.size() < kHelloReplyMinSize) return false;
    KeldReader r(datagram);
    return r.seek(8).u16() == kKeldInfoReplyMark && r.u16() == sequence;
}

}  // namespace

SenderReply JudgeSenderReply(std::span<const std::uint8_t> datagram, bool hello_pending, std::uint16_t sequence) {
    SenderReply reply;
    KeldReader r(datagram);
    if (IsHelloReply(datagram, hello_pending, sequence)) {
        reply.kind = SenderReplyKind::kHelloReply;
        reply.identity.word1 = r.seek(44).u32();
        reply.identity.word2 = r.u32();
        return reply;
    }
    if (datagram.size() < kTypedReplyMinSize || r.seek(12).u32() != kKeldMagic) return reply;
    const std::uint16_t type = r.u16();
    if (r.u16() != sequence) return reply;
    reply.error_word = r.seek(32).u32();
    const bool failed = reply.error_word != 0;
    switch (type) {
    case kKeldTypeReset: reply.kind = failed ? SenderReplyKind::kResetError : SenderReplyKind::kResetDone; break;
    // A refused firmware command shares the reset's error kind, so it also ends as 261.
    case kKeldTypeUpdateLatest:
    case kKeldTypeUpdateFromHost:
        reply.kind = failed ? SenderReplyKind::kResetError : SenderReplyKind::kCommandDone;
        break;
    default: reply.kind = failed ? SenderReplyKind::kRequestError : SenderReplyKind::kNext; break;
    }
    return reply;
}
