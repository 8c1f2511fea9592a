// One device's share of a Sender's transaction: its address, the requests
// prepared for it, and the steps that greet it, send them and end it.
#pragma once

#include "clientlib/keld_records.h"
#include "sys/wiped_buffer.h"

#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <span>

class Sender;

// Requests and the payload may hold passwords: they are wiped when freed.
using SenderBytes = WipedBuffer<std::uint8_t>;

class SenderJob {
public:
    // `address` may be null (all zero).
    SenderJob(const sockaddr_in* address, bool notify);
    SenderJob(const SenderJob&) = delete;
    SenderJob& operator=(const SenderJob&) = delete;

    // Copies the request's length (its u32 at 20) of bytes. Refused when
    // that length is below 4 or longer than `request`.
    bool AddRequest(std::span<const std::uint8_t> request);
    void SetCommand(int command, std::span<const std::uint8_t, kKeldCommandPayloadSize> payload);

    // Sends the 21-byte hello with a fresh sequence; false when sendto fails.
    bool SendHello(int socket);
    // True when `reply` answers the pending hello: takes the identity words
    // and stamps bytes 0-7 of the reply into every queued request.
    bool OnHelloReply(std::span<const std::uint8_t> reply);
    // errno (> 0) of a failed send, 0 when a datagram went out, -1 when the
    // job is done. May ask the administrator whether to reset.
    int SendNext(Sender& sender);

    bool helloPending() const { return helloPending_; }
    std::uint16_t sequence() const { return sequence_; }
    const sockaddr_in& address() const { return address_; }

private:
    int SendCommand(int socket);
    int SendReset(int socket);
    int SendBytes(int socket, std::span<const std::uint8_t> bytes);

    bool helloPending_ = false;
    std::deque<SenderBytes> requests_;
    std::uint32_t token1_ = 0;
    std::uint32_t token2_ = 0;
    bool notify_ = false;
    int command_ = 0;
    SenderBytes payload_{kKeldCommandPayloadSize};
    std::uint16_t sequence_ = 0;
    sockaddr_in address_{};
};
