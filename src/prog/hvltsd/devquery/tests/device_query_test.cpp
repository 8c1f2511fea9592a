// The identity query of an older device against a loopback responder.
#include <gtest/gtest.h>

#include <endian.h>

#include <chrono>
#include <cstring>

#include "devquery/device_query.h"
#include "fake_device.h"

namespace {

using namespace std::chrono_literals;
using Bytes = FakeDevice::Bytes;

// The order counts: answer_name uses the value as an index into its list of names.
enum class Answer { kWithMarkers, kWithoutMarkers, kWrongSequence, kFromStranger, kSilence, kOversized };

std::uint16_t request_sequence(const Bytes& request) {
    IdentityRequestHeader header{};
    // Copies no more than was received, so a short request leaves the rest of the header zero.
    std::memcpy(&header, request.data(), std::min(request.size(), sizeof header));
    return le16toh(header.sequence);
}

// Builds a reply padded with zeros to the given size, which must be at least that of the structure
// because the whole structure is copied in. The host name ends in a space and the byte FF, and the
// expected "front-desk" shows that the decoder drops both.
Bytes info_reply(std::uint16_t sequence, bool markers, std::size_t size = 700) {
    KeldInfoReply reply{};
    reply.type = htole16(kKeldInfoReplyType);
    reply.sequence = htole16(sequence);
    if (markers) reply.marker1 = reply.marker2 = htole32(kKeldIdentityMarker);
    std::memcpy(reply.firmware_text, "B1234567", 8);
    std::memcpy(reply.host_name, "front-desk \xFF", 12);
    Bytes datagram(size, 0);
    std::memcpy(datagram.data(), &reply, sizeof reply);
    return datagram;
}

class DeviceQuery : public ::testing::TestWithParam<Answer> {};

struct Expected {
    bool ok;
    const char* version;
    const char* name;
};

Expected expected(Answer answer) {
    switch (answer) {
    case Answer::kWithMarkers: return {true, "KELD 120, B1234567", "front-desk"};
    case Answer::kWithoutMarkers: return {true, "KELD 120", ""};
    // The four remaining answers are failures, which must leave the texts the test started with.
    default: return {false, "KELD 120", "old name"};
    }
}

TEST_P(DeviceQuery, TextsFollowTheAnswer) {
    const Answer answer = GetParam();
    FakeDevice device([answer](FakeDevice& d, const Bytes& request, const sockaddr_in& from) {
        // The number comes from the request itself, since the test cannot know which second the
        // query will use.
        std::uint16_t sequence = request_sequence(request);
        switch (answer) {
        case Answer::kWithMarkers: d.Reply(info_reply(sequence, true), from); break;
        case Answer::kWithoutMarkers: d.Reply(info_reply(sequence, false), from); break;
        // The sum is cut back to 16 bits, so 65535 becomes 0, which is still a wrong number.
        case Answer::kWrongSequence: d.Reply(info_reply(sequence + 1, true), from); break;
        case Answer::kFromStranger: d.ReplyAsStranger(info_reply(sequence, true), from); break;
        case Answer::kSilence: break;
        // Longer than the 2,048-byte buffer: not the answer it seems once cut.
        case Answer::kOversized: d.Reply(info_reply(sequence, true, kKeldReplyBufferSize + 1), from); break;
        }
    });
    std::string version = "KELD 120", name = "old name";
    // The timeout is short because the silent device makes the query wait for all of it.
    bool ok = query_device_identity({device.Address(), device.Port(), 300ms}, version, name);

    Expected want = expected(answer);
    EXPECT_EQ(ok, want.ok);
    EXPECT_EQ(version, want.version);
    EXPECT_EQ(name, want.name);

    auto requests = device.Requests();
    // One request is sent whatever the answer, so silence must not lead to a second try.
    ASSERT_EQ(requests.size(), 1u);
    // Encoding again with the number found in the request lets all its other bytes be compared
    // exactly.
    KeldInfoRequest sent = keld_encode_info_request(request_sequence(requests[0]));
    EXPECT_EQ(requests[0], Bytes(sent.begin(), sent.end()));
    const auto now = static_cast<std::uint16_t>(time(nullptr) & 0xFFFF);
    // The difference is taken in 16 bits so that it survives the wrap: sent at 65535 and checked
    // at 0, it is 1. Two seconds are allowed for the query to run.
    EXPECT_LE(static_cast<std::uint16_t>(now - request_sequence(requests[0])), 2) << "sequence is the time in seconds";
}

std::string answer_name(const ::testing::TestParamInfo<Answer>& info) {
    static const char* const names[] = {"WithMarkers",  "WithoutMarkers", "WrongSequence",
                                        "FromStranger", "Silence",        "Oversized"};
    // The names stand in the order of the enumeration, so a new answer needs its name at the same
    // place.
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Answers, DeviceQuery,
                         ::testing::Values(Answer::kWithMarkers, Answer::kWithoutMarkers, Answer::kWrongSequence,
                                           Answer::kFromStranger, Answer::kSilence, Answer::kOversized),
                         answer_name);

}  // namespace
