// Turns the bytes of a local-request stream into whole messages. Both ends
// read alike: bytes before a 'Z' are dropped, and any other framing fault
// means the stream is out of step for good, so the parser stops and the
// owner closes the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

enum class FrameError {
    kNone,
    kMissingC,      // a 'Z' not followed by 'C'
    kSizeTooSmall,  // `Cmd.size` below the header's own 8 bytes
    kWrongMarks,    // header bytes 0, 1 and 3 are not 'Z', 'C', 0x36
    kSizeTooLarge,  // `Cmd.size` above what this end accepts
    kNoMemory,      // the message buffer could not be had
};

const char* frame_error_text(FrameError error);

class MessageParser {
public:
    // `size_limit`: the largest `Cmd.size` taken (kNetApiServerMessageLimit
    // or kNetApiClientMessageLimit).
    explicit MessageParser(uint32_t size_limit);

    // Takes the stream's next bytes; stops at the first framing fault and
    // returns how many bytes it took.
    size_t Feed(std::span<const uint8_t> bytes);

    // The oldest whole message, `Cmd.size` bytes long, if one is ready.
    std::optional<std::vector<uint8_t>> Next();

    FrameError Error() const { return error_; }
    bool Failed() const { return error_ != FrameError::kNone; }
    // A message has begun and is not whole yet: a peer that closes now
    // has cut it.
    bool InMessage() const { return step_ != Step::kHuntZ; }
    // The bytes the current step still needs. A reader that reads no more
    // than this never takes bytes that belong to the next message.
    size_t Wanted() const;
    // Bytes dropped while looking for a 'Z'.
    uint64_t Skipped() const { return skipped_; }

private:
    enum class Step { kHuntZ, kExpectC, kHeaderRest, kBody };

    size_t TakeHeaderBytes(std::span<const uint8_t> bytes);
    size_t TakeBodyBytes(std::span<const uint8_t> bytes);
    void CheckHeader();
    void Fail(FrameError error);

    const uint32_t size_limit_;
    Step step_ = Step::kHuntZ;
    FrameError error_ = FrameError::kNone;
    uint8_t header_[8] = {};
    size_t header_length_ = 0;
    std::vector<uint8_t> message_;
    size_t message_length_ = 0;
    std::deque<std::vector<uint8_t>> ready_;
    uint64_t skipped_ = 0;
};
