/*
 * Cuts a byte stream into messages with a state machine that finds 'Z', checks 'C', collects the
 * other six header bytes and then fills a buffer of the announced size. Feed keeps its place
 * between calls, so a message may arrive in pieces of any length. Whole messages queue until Next
 * takes them, oldest first. An error is final, but messages queued before it can still be taken.
 */
#include "netapi/message_parser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "netapi/message.h"

const char* frame_error_text(FrameError error) {
    switch (error) {
    case FrameError::kNone: return "no error";
    case FrameError::kMissingC: return "'Z' not followed by 'C'";
    case FrameError::kSizeTooSmall: return "message size below 8";
    case FrameError::kWrongMarks: return "wrong kind word";
    case FrameError::kSizeTooLarge: return "message size above the limit";
    case FrameError::kNoMemory: return "no memory for the message";
    }
    return "unknown framing error";
}

MessageParser::MessageParser(uint32_t size_limit) : size_limit_(size_limit) {}

size_t MessageParser::Feed(std::span<const uint8_t> bytes) {
    size_t taken = 0;
    while (taken < bytes.size() && !Failed()) {
        const std::span<const uint8_t> rest = bytes.subspan(taken);
        taken += step_ == Step::kBody ? TakeBodyBytes(rest) : TakeHeaderBytes(rest);
    }
    return taken;
}

size_t MessageParser::TakeHeaderBytes(std::span<const uint8_t> bytes) {
    switch (step_) {
    case Step::kHuntZ:
        if (bytes[0] == kNetApiMarkZ) {
            header_[0] = bytes[0];
            header_length_ = 1;
            step_ = Step::kExpectC;
        } else {
            ++skipped_;
        }
        return 1;
    case Step::kExpectC:
        if (bytes[0] != kNetApiMarkC) {
            // The wrong byte is not counted as taken, whereas a header that CheckHeader refuses
            // has its bytes counted.
            Fail(FrameError::kMissingC);
            return 0;
        }
        header_[header_length_++] = bytes[0];
        step_ = Step::kHeaderRest;
        return 1;
    case Step::kHeaderRest: {
        const size_t count = std::min(bytes.size(), sizeof(header_) - header_length_);
        std::memcpy(header_ + header_length_, bytes.data(), count);
        header_length_ += count;
        if (header_length_ == sizeof(header_)) CheckHeader();
        return count;
    }
    case Step::kBody: break;
    }
    return 0;
}

void MessageParser::CheckHeader() {
    uint32_t size;
    std::memcpy(&size, header_ + 4, sizeof(size));
    if (size < kNetApiHeaderSize) return Fail(FrameError::kSizeTooSmall);
    if (header_[0] != kNetApiMarkZ || header_[1] != kNetApiMarkC || header_[3] != kNetApiMark3) {
        return Fail(FrameError::kWrongMarks);
    }
    // Checked before the allocation, so an announced size above the limit never reserves memory.
    // The size includes the header: 64 leaves 56 body bytes to come.
    if (size > size_limit_) return Fail(FrameError::kSizeTooLarge);
    try {
        message_.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return Fail(FrameError::kNoMemory);
    }
    std::memcpy(message_.data(), header_, sizeof(header_));
    message_length_ = sizeof(header_);
    // Must be set before the call below, which puts the step back to kHuntZ when the size is
    // exactly 8.
    step_ = Step::kBody;
    // A bare header is a whole message already.
    TakeBodyBytes({});
}

size_t MessageParser::TakeBodyBytes(std::span<const uint8_t> bytes) {
    const size_t count = std::min(bytes.size(), message_.size() - message_length_);
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (count > 0) std::memcpy(message_.data() + message_length_, bytes.data(), count);
    message_length_ += count;
    if (message_length_ == message_.size()) {
        ready_.push_back(std::move(message_));
        message_ = {};
        message_length_ = 0;
        header_length_ = 0;
        step_ = Step::kHuntZ;
    }
    return count;
}

void MessageParser::Fail(FrameError error) {
    error_ = error;
    message_ = {};
}

std::optional<std::vector<uint8_t>> MessageParser::Next() {
    if (ready_.empty()) return std::nullopt;
    std::vector<uint8_t> message = std::move(ready_.front());
    ready_.pop_front();
    return message;
}

size_t MessageParser::Wanted() const {
    // A reader should test Failed() before using this as a length, since a recv of 0 bytes returns
    // 0 just as a closed connection does.
    if (Failed()) return 0;
    switch (step_) {
    case Step::kHuntZ:
    case Step::kExpectC: return 1;
    case Step::kHeaderRest: return sizeof(header_) - header_length_;
    case Step::kBody: return message_.size() - message_length_;
    }
    return 0;
}
