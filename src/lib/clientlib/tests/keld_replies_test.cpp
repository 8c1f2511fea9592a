// Acceptance of the device protocol's answers, with the lengths and offsets
// a peer gives checked against what was received.
#include <gtest/gtest.h>

#include "clientlib/keld_replies.h"
#include "keld_golden.h"

namespace {

using keld_golden::Bytes;

// Runs the reply readers over golden datagrams, most of them a good one with a single thing
// changed, so that each refusal can be traced to one rule. Small builders make a typed reply, a
// string list and a profile of a chosen size, and tables pair these with the expected result. The
// boot answer is the exception: the library builds it and the test then damages copies. This first
// test shows that a discovery reply must meet stricter conditions than a reply that merely parses.
TEST(KeldInfoReplyCheck, NeedsTwoHundredNinetyTwoBytesMarkAndAddress) {
    struct Case {
        const char* name;
        Bytes reply;
        bool discovery;
        bool parsed;
    };
    // One byte below the limit; the 5 at offset 8 is still there, so the length alone must refuse
    // it.
    Bytes short_reply = keld_golden::info_reply(291, 325);
    Bytes no_mark = keld_golden::info_reply(292, 325);
    keld_golden::put16(no_mark, 8, 4);
    Bytes no_address = keld_golden::info_reply(292, 325);
    keld_golden::put32(no_address, 28, 0);
    const Case cases[] = {
        {"exact", keld_golden::info_reply(292, 325), true, true},
        {"longer", keld_golden::info_reply(600, 325), true, true},
        {"291 bytes with 5 at 8", short_reply, false, false},
        {"no 5 at 8", no_mark, false, true},
        {"address 0", no_address, false, true},
    };
    // The last two rows expect different answers from the two calls: the parser takes any reply
    // that is long enough, while discovery also wants the 5 and a nonzero address.
    for (const auto& c : cases) {
        EXPECT_EQ(keld_is_discovery_reply(c.reply), c.discovery) << c.name;
        EXPECT_EQ(keld_parse_info_reply(c.reply).has_value(), c.parsed) << c.name;
    }
}

TEST(KeldInfoReplyParse, ReadsFieldsAndTheNameOnlyWithBothMarkers) {
    Bytes reply = keld_golden::info_reply(300, 41);
    // Offsets 192 and 196 are zero in the golden reply, so both are set here to give the
    // enciphered state and the head number something to show.
    keld_golden::put32(reply, 192, 2);
    keld_golden::put32(reply, 196, 3);
    auto info = keld_parse_info_reply(reply);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sequence, 41);
    EXPECT_EQ(info->model_code, 300u);
    EXPECT_EQ(info->build_number, 41203u);
    // The six bytes at 44 are 00 1B 2C 3D 4E 5F. Read low byte first, the first four give
    // 0x3D2C1B00, and the last two with two zero bytes after them give 0x00005F4E.
    EXPECT_EQ(info->identity.word1, 0x3D2C1B00u);
    EXPECT_EQ(info->identity.word2, 0x00005F4Eu);
    EXPECT_EQ(info->serial_text, "12345 P610");
    EXPECT_EQ(info->state_text, "Keld Client");
    EXPECT_TRUE(info->enciphered());
    EXPECT_EQ(info->head_number, 3u);
    EXPECT_EQ(info->name, "lobby");
    EXPECT_TRUE(std::equal(info->stored.begin(), info->stored.end(), reply.begin()));

    // A full 32-byte state text and 63-byte name have no NUL of their own.
    keld_golden::put_text(reply, 144, std::string(32, 's'));
    // The name fills 225 to 287, right up to the marker at 288, whose first byte is nonzero.
    // Reading one byte too many would therefore lengthen the name.
    keld_golden::put_text(reply, 225, std::string(63, 'n'));
    info = keld_parse_info_reply(reply);
    EXPECT_EQ(info->state_text, std::string(32, 's'));
    EXPECT_EQ(info->name, std::string(63, 'n'));

    // Without the second marker the reply still parses, but the name is absent rather than empty.
    keld_golden::put32(reply, 288, 0);
    EXPECT_FALSE(keld_parse_info_reply(reply)->name);
}

// Answers share the request header, with the error word at 32 where a request has its argument.
// The size must be at least 40, which is why the 39-byte case below is a bare vector.
Bytes typed_reply(std::size_t size, std::uint16_t sequence, std::uint32_t error) {
    Bytes b = keld_golden::request({14, sequence, static_cast<std::uint32_t>(size)});
    keld_golden::put32(b, 32, error);
    return b;
}

TEST(KeldTypedReplyCheck, AcceptsOnlyItsSequenceSuccessAndExactBlockSize) {
    Bytes no_magic = typed_reply(40, 178, 0);
    // Offset 12 holds the low byte of the magic, 0x05, so clearing it is enough to spoil the word.
    no_magic[12] = 0;
    struct Case {
        const char* name;
        Bytes reply;
        std::optional<std::size_t> exact;
        KeldReplyStatus status;
        std::uint32_t error;
    };
    // The 39 zero bytes lack the magic and the sequence too, yet must be reported as too short, so
    // the length has to be looked at first. Without an exact size, any length from 40 up passes;
    // with 2108, one byte either way is refused.
    const Case cases[] = {
        {"plain", typed_reply(40, 178, 0), std::nullopt, KeldReplyStatus::kAccepted, 0},
        {"block", typed_reply(2108, 178, 0), 2108, KeldReplyStatus::kAccepted, 0},
        {"short block", typed_reply(2107, 178, 0), 2108, KeldReplyStatus::kWrongLength, 0},
        {"long block", typed_reply(2109, 178, 0), 2108, KeldReplyStatus::kWrongLength, 0},
        {"error word", typed_reply(40, 178, 9), std::nullopt, KeldReplyStatus::kDeviceError, 9},
        {"other sequence", typed_reply(40, 179, 0), std::nullopt, KeldReplyStatus::kWrongSequence, 0},
        {"no magic", no_magic, std::nullopt, KeldReplyStatus::kNoMagic, 0},
        {"39 bytes", Bytes(39, 0), std::nullopt, KeldReplyStatus::kTooShort, 0},
    };
    for (const auto& c : cases) {
        const KeldReplyCheck check = keld_check_typed_reply(c.reply, 178, c.exact);
        EXPECT_EQ(check.status, c.status) << c.name;
        EXPECT_EQ(check.error_word, c.error) << c.name;
    }
}

// The header is first built with the true length and then overwritten, so a case can claim more or
// fewer bytes than it carries.
Bytes string_list(const std::string& strings, std::uint32_t stated_length) {
    Bytes b = keld_golden::request({9, 235, static_cast<std::uint32_t>(40 + strings.size())});
    keld_golden::put32(b, 20, stated_length);
    keld_golden::put_text(b, 40, strings);
    return b;
}

TEST(KeldStringList, ReadsUpToTheSmallerOfStatedAndReceivedLength) {
    using List = std::vector<std::string>;
    const std::string two("North\0South\0", 12);
    struct Case {
        const char* name;
        Bytes reply;
        List expected;
    };
    // The list must end in a NUL at the smaller of the two lengths, or nothing is returned, not
    // even the strings that were complete. Stated as 49, the 12 bytes of strings are cut to 9,
    // ending in "Sou", and the result is empty. Stated as 46, they are cut to 6, just after the
    // first NUL, and "North" is returned.
    const Case cases[] = {
        {"two strings", string_list(two, 52), {"North", "South"}},
        {"empty strings kept", string_list(std::string("a\0\0", 3), 43), {"a", ""}},
        {"exactly 40 bytes", string_list("", 40), {}},
        {"no final NUL", string_list("North", 45), {}},
        {"stated beyond the datagram", string_list(two, 4000), {"North", "South"}},
        {"stated beyond, last byte not NUL", string_list("North\0Sou", 4000), {}},
        {"stated shorter, cut inside a string", string_list(two, 49), {}},
        {"stated shorter, at a NUL", string_list(two, 46), {"North"}},
        {"header only 20 bytes", Bytes(20, 0), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(keld_parse_string_list(c.reply), c.expected) << c.name;
}

// Writes the mode code and the mode entries only where they fit. An entry is 8 bytes from 344 on,
// the code first and the refresh rates from its fifth byte. At size 440 there is room for (440 -
// 344) / 8 = 12 entries, so asking for 20 writes 12.
Bytes profile_reply(std::size_t size, std::size_t modes) {
    Bytes b = keld_golden::request({3, 234, static_cast<std::uint32_t>(size)});
    keld_golden::put32(b, 40, 1);
    keld_golden::put_text(b, 48, "Desk");
    keld_golden::put16(b, 162, 75);
    if (size >= 344) keld_golden::put32(b, 340, 0x04006300);
    for (std::size_t i = 0; i < modes && 344 + 8 * i + 8 <= size; ++i) {
        // Codes count upwards, so that the last entry read shows where the reader stopped.
        keld_golden::put32(b, 344 + 8 * i, 0x0500C400 + static_cast<std::uint32_t>(i));
        b[348 + 8 * i] = 60;
    }
    return b;
}

TEST(KeldProfileReply, ReadsModeCodeAndModeListByLength) {
    struct Case {
        std::size_t size;
        std::size_t modes_written;
        bool code;
        std::size_t modes_read;
    };
    // The list is read only when at least eight entries fit: 344 + 64 = 408. At 407 the seven
    // whole entries are ignored, though the mode code at 340 is still read. At 504 there is room
    // for 20 entries, but those after the third are zero and must not be counted.
    const Case cases[] = {
        {340, 0, false, 0}, {407, 7, true, 0}, {408, 8, true, 8}, {440, 20, true, 12}, {504, 3, true, 3},
    };
    for (const auto& c : cases) {
        auto p = keld_parse_profile_reply(profile_reply(c.size, c.modes_written));
        ASSERT_TRUE(p) << c.size;
        EXPECT_TRUE(p->enabled);
        EXPECT_EQ(p->connection_name, "Desk");
        EXPECT_EQ(p->refresh_rate, 75);
        EXPECT_EQ(p->mode_code.has_value(), c.code) << c.size;
        ASSERT_EQ(p->modes.size(), c.modes_read) << c.size;
        // back() on an empty list is undefined, so sizes without a list skip these checks.
        if (c.modes_read) {
            EXPECT_EQ(p->modes.back().mode_code, 0x0500C400 + c.modes_read - 1);
            EXPECT_EQ(p->modes.back().refresh_rates[0], 60);
        }
    }
    // 340 bytes is the least a profile may have; one fewer is refused outright.
    EXPECT_FALSE(keld_parse_profile_reply(profile_reply(339, 0)));
}

TEST(KeldBootServerAnswer, RoundTripsAndRefusesOtherShapes) {
    Bytes answer = keld_build_boot_answer("srv-a", 0x0100630A);
    auto server = keld_parse_boot_answer(answer);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->name, "srv-a");
    EXPECT_EQ(server->server_address, 0x0100630Au);

    Bytes wide = answer;
    // The name is stored in 16-bit units. 0x263A does not fit in one byte, so it reads as a
    // question mark while the rest of the name is kept.
    keld_golden::put16(wide, 20, 0x263A);
    EXPECT_EQ(keld_parse_boot_answer(wide)->name, "?rv-a");

    Bytes no_nul = answer;  // 32 units and none NUL: read no further
    // The 32 units fill 20 to 83 and the nonzero address follows at 84, so an overrun would add
    // characters to the name.
    for (int i = 0; i < 32; ++i) keld_golden::put16(no_nul, 20 + 2 * i, 'z');
    EXPECT_EQ(keld_parse_boot_answer(no_nul)->name, std::string(32, 'z'));

    Bytes short_answer(answer.begin(), answer.end() - 1);
    Bytes not_zero = answer;
    not_zero[4] = 1;
    Bytes other_magic = answer;
    // Turns the answer's magic 0xAA550003 into 0xAA550005, the one that requests carry, so a
    // request cannot pass for a boot answer.
    other_magic[12] = 5;
    for (const Bytes& bad : {short_answer, not_zero, other_magic}) EXPECT_FALSE(keld_parse_boot_answer(bad));

    EXPECT_TRUE(keld_is_boot_query(keld_build_boot_query()));
    // Twelve bytes are enough, since they hold the whole word at 8. The next line's nine bytes
    // contain the 3 but not the rest of its word and are refused.
    EXPECT_TRUE(keld_is_boot_query(Bytes{0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_FALSE(keld_is_boot_query(Bytes{0, 0, 0, 0, 0, 0, 0, 0, 3}));
    // A probe is longer than twelve bytes but has zero at offset 8.
    EXPECT_FALSE(keld_is_boot_query(keld_build_probe(1)));
}

}  // namespace
