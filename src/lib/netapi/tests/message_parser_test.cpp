/*
 * Checks how the parser cuts a byte stream into messages, skips garbage and reports faults. Most
 * cases are rows of a table, and each row runs through parse three times with different read
 * sizes, since the outcome must not depend on how the bytes arrive. The remaining tests drive a
 * parser directly where the exact count of bytes taken or wanted matters, or use parse with the
 * client's size limit.
 */
#include "netapi/message_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netapi/message.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A message with the given header bytes; the body counts up from 0.
Bytes message(uint32_t size, uint8_t kind = kNetApiKindRequest, uint8_t mark3 = kNetApiMark3) {
    Bytes bytes = {'Z', 'C', kind, mark3, 0, 0, 0, 0};
    std::memcpy(bytes.data() + 4, &size, sizeof(size));
    // Each body byte is the low byte of its own offset, so the first is 8 and offset 256 gives 0
    // again. A message cut at the wrong place therefore compares unequal. Sizes up to 8 add no
    // body.
    for (uint32_t i = kNetApiHeaderSize; i < size; ++i) bytes.push_back(static_cast<uint8_t>(i));
    return bytes;
}

// Only the 8 header bytes of a message that announces `size`.
Bytes header_only(uint32_t size, uint8_t kind = kNetApiKindRequest, uint8_t mark3 = kNetApiMark3) {
    // Built from a valid bare header whose size field is then overwritten. Passing the size to
    // message() would also create the body, which for 0xFFFFFFFF means about 4 GB.
    Bytes bytes = message(kNetApiHeaderSize, kind, mark3);
    std::memcpy(bytes.data() + 4, &size, sizeof(size));
    return bytes;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// What a reader can observe after a stream. After a fault, taken may be smaller than the stream's
// length.
struct Outcome {
    std::vector<Bytes> messages;
    FrameError error = FrameError::kNone;
    uint64_t skipped = 0;
    bool in_message = false;
    size_t taken = 0;
};

// Byte by byte puts a read boundary at every position, including inside the header; as wanted
// copies a reader that asks the parser how much to read next.
enum class Reads { kAtOnce, kByteByByte, kAsWanted };

// Feeds `stream` the way a reader would, stopping at the first fault.
Outcome parse(const Bytes& stream, Reads reads, uint32_t limit = kNetApiServerMessageLimit) {
    MessageParser parser(limit);
    Outcome outcome;
    while (outcome.taken < stream.size() && !parser.Failed()) {
        size_t chunk = stream.size() - outcome.taken;
        if (reads == Reads::kByteByByte) chunk = 1;
        // Capped by what is left, because a truncated stream ends before the parser has all it
        // wants.
        if (reads == Reads::kAsWanted) chunk = std::min(chunk, parser.Wanted());
        const size_t taken = parser.Feed(std::span(stream).subspan(outcome.taken, chunk));
        outcome.taken += taken;
        // A short count means the parser refused the rest, so offering it again would make no
        // progress.
        if (taken < chunk) break;
    }
    while (auto next = parser.Next()) outcome.messages.push_back(std::move(*next));
    // Read after the queue is drained: messages completed before a fault are still delivered and
    // are part of the expected outcome.
    outcome.error = parser.Error();
    outcome.skipped = parser.Skipped();
    outcome.in_message = parser.InMessage();
    return outcome;
}

// One row of the table: the stream, then what every way of reading it must produce. The name
// becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct StreamCase {
    std::string name;
    Bytes stream;
    std::vector<Bytes> messages;
    FrameError error;
    uint64_t skipped;
    bool in_message;
};

class StreamTable : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamTable, SameOutcomeHoweverTheBytesArrive) {
    const StreamCase& c = GetParam();
    for (Reads reads : {Reads::kAtOnce, Reads::kByteByByte, Reads::kAsWanted}) {
        // Adds the read mode's number to a failure message, since all three modes share the same
        // expectations.
        SCOPED_TRACE(static_cast<int>(reads));
        const Outcome outcome = parse(c.stream, reads);
        EXPECT_EQ(outcome.messages, c.messages);
        EXPECT_EQ(outcome.error, c.error) << frame_error_text(outcome.error);
        EXPECT_EQ(outcome.skipped, c.skipped);
        EXPECT_EQ(outcome.in_message, c.in_message);
    }
}

// Only the framing counts in these tests. The bodies are filler, so neither constant is a
// meaningful command or reply.
const Bytes kPing = message(48);
const Bytes kReply = message(52, kNetApiKindReply);

// The skipped count covers only bytes before a header's Z: five garbage bytes, lowercase z among
// them, give 5. Once a Z is seen, a byte other than C is a fault and not more garbage, so "ZZC"
// does not restart at the second Z. The size is judged before the fourth byte, hence size 7 with a
// wrong mark reports the size. An oversized length fails on the header alone, without waiting for
// a body. In_message is true both for a stream cut short and for one stopped by a fault.
INSTANTIATE_TEST_SUITE_P(
    Parser, StreamTable,
    ::testing::Values(
        StreamCase{"one_request", kPing, {kPing}, FrameError::kNone, 0, false},
        StreamCase{"garbage_before_the_header",
                   join({{0x00, 0xFF, 'C', 0x36, 'z'}, kPing}),
                   {kPing},
                   FrameError::kNone,
                   5,
                   false},
        StreamCase{"two_messages_with_garbage_between",
                   join({kPing, {1, 2, 3}, kReply}),
                   {kPing, kReply},
                   FrameError::kNone,
                   3,
                   false},
        // The reader, not the parser, judges the kind byte.
        StreamCase{"any_kind_byte_passes", message(8, 0x00), {message(8, 0x00)}, FrameError::kNone, 0, false},
        StreamCase{"bare_header_is_a_message", message(8), {message(8)}, FrameError::kNone, 0, false},
        StreamCase{"z_then_z_is_out_of_step", join({kPing, {'Z', 'Z', 'C'}}), {kPing}, FrameError::kMissingC, 0, true},
        StreamCase{"z_then_other_byte", {'Z', 'X', 'C', 0x36}, {}, FrameError::kMissingC, 0, true},
        StreamCase{"size_zero", header_only(0), {}, FrameError::kSizeTooSmall, 0, true},
        StreamCase{"size_seven", header_only(7), {}, FrameError::kSizeTooSmall, 0, true},
        StreamCase{"short_size_checked_before_marks",
                   header_only(7, kNetApiKindRequest, 0x37),
                   {},
                   FrameError::kSizeTooSmall,
                   0,
                   true},
        StreamCase{"wrong_fourth_byte",
                   join({header_only(48, kNetApiKindRequest, 0x37), Bytes(40, 0)}),
                   {},
                   FrameError::kWrongMarks,
                   0,
                   true},
        StreamCase{"size_one_above_the_limit",
                   header_only(kNetApiServerMessageLimit + 1),
                   {},
                   FrameError::kSizeTooLarge,
                   0,
                   true},
        StreamCase{"size_far_above_the_limit",
                   join({header_only(0xFFFFFFFF), Bytes(64, 0)}),
                   {},
                   FrameError::kSizeTooLarge,
                   0,
                   true},
        StreamCase{"size_at_the_limit",
                   message(kNetApiServerMessageLimit),
                   {message(kNetApiServerMessageLimit)},
                   FrameError::kNone,
                   0,
                   false},
        StreamCase{"cut_inside_the_header", Bytes(kPing.begin(), kPing.begin() + 5), {}, FrameError::kNone, 0, true},
        StreamCase{"cut_inside_the_body", Bytes(kPing.begin(), kPing.end() - 1), {}, FrameError::kNone, 0, true}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// A reader that asks for Wanted bytes each time must be able to stop exactly at a message's end,
// leaving the next message unread in its source.
TEST(MessageParser, ReadsOfWantedSizeNeverTakeTheNextMessage) {
    const Bytes stream = join({{7, 7}, kPing, kReply});
    MessageParser parser(kNetApiServerMessageLimit);
    size_t position = 0;
    std::optional<Bytes> first;
    while (!first) {
        position += parser.Feed(std::span(stream).subspan(position, parser.Wanted()));
        first = parser.Next();
    }
    EXPECT_EQ(*first, kPing);
    // Two garbage bytes and the 48-byte message make 50; a larger position would mean bytes of the
    // reply were taken.
    EXPECT_EQ(position, 2 + kPing.size());
    // Between messages the parser asks for one byte at a time, as it cannot know how much garbage
    // precedes the next header.
    EXPECT_EQ(parser.Wanted(), 1u);
}

// A fault is final for a parser: even a valid message fed afterwards is refused, and going on
// needs a new parser.
TEST(MessageParser, TakesNothingAfterAFault) {
    MessageParser parser(kNetApiServerMessageLimit);
    const Bytes bad = header_only(3);
    // The whole header is consumed before its size of 3 is refused, so the call still reports 8
    // bytes taken.
    EXPECT_EQ(parser.Feed(bad), bad.size());
    ASSERT_TRUE(parser.Failed());
    EXPECT_EQ(parser.Feed(kPing), 0u);
    EXPECT_FALSE(parser.Next());
    // Zero tells a reader that there is nothing more to read for this parser, so a loop must test
    // Failed and not wait for progress.
    EXPECT_EQ(parser.Wanted(), 0u);
}

// Ties the two constants together: raising the largest reply without the client's limit would make
// the client refuse a full session list. The second check shows that the limit still holds one
// byte above it, from the header alone.
TEST(MessageParser, ClientLimitTakesTheLargestSessionList) {
    const Bytes list_reply = message(kNetApiLargestReply, kNetApiKindReply);
    EXPECT_EQ(parse(list_reply, Reads::kAtOnce, kNetApiClientMessageLimit).messages.size(), 1u);
    EXPECT_EQ(
        parse(header_only(kNetApiClientMessageLimit + 1, kNetApiKindReply), Reads::kAtOnce, kNetApiClientMessageLimit)
            .error,
        FrameError::kSizeTooLarge);
}

}  // namespace
