// How the device command sender reads one datagram from a job's device: a
// pure judgement over the received bytes, apart from the socket and timers.
#pragma once

#include "clientlib/keld_requests.h"

#include <cstdint>
#include <span>

enum class SenderReplyKind {
    kIgnored,       // not this protocol, too short, or answers another datagram
    kHelloReply,    // the information reply to the pending hello
    kNext,          // a typed reply with error word 0: go on with the job
    kResetDone,     // a reset reply with error word 0
    kCommandDone,   // a firmware command reply with error word 0
    kRequestError,  // a typed reply with an error word (260)
    kResetError,    // a reset or command reply with an error word (261)
};

struct SenderReply {
    SenderReplyKind kind = SenderReplyKind::kIgnored;
    std::uint32_t error_word = 0;
    KeldIdentityWords identity{};  // of a hello reply
};

// `sequence` is that of the last hello or request the job sent (0 after a
// reset or a command, which carry none). A typed reply counts only when it
// echoes that sequence, so a late duplicate cannot move the job on.
SenderReply JudgeSenderReply(std::span<const std::uint8_t> datagram, bool hello_pending, std::uint16_t sequence);
