// The command sender's judgement of any datagram from a device. The first
// three bytes choose the job's state (hello pending, last sequence); the
// rest is the datagram.
#include "clientlib/keld_cursor.h"
#include "clientlib/keld_records.h"
#include "console/commands/sender_reply.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const bool hello_pending = (data[0] & 1) != 0;
    const auto sequence = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
    const std::span<const std::uint8_t> datagram(data + 3, size - 3);
    const SenderReply reply = JudgeSenderReply(datagram, hello_pending, sequence);
    KeldReader r(datagram);
    switch (reply.kind) {
    case SenderReplyKind::kIgnored: break;
    case SenderReplyKind::kHelloReply:
        // Only an answer to the pending hello, with its identity words read.
        if (!hello_pending || datagram.size() < 52 || r.seek(10).u16() != sequence) std::abort();
        break;
    default:
        // Every typed kind: this protocol, this sequence, a full error word.
        if (datagram.size() < 36 || r.seek(12).u32() != kKeldMagic || r.seek(18).u16() != sequence) std::abort();
        if ((reply.error_word != 0) !=
            (reply.kind == SenderReplyKind::kRequestError || reply.kind == SenderReplyKind::kResetError))
            std::abort();
        break;
    }
    return 0;
}
