/*
 * Compares what the client's request builders produce with images laid out independently by
 * request_image. Two helpers, full and read, give the two message shapes, and a table pairs a
 * builder's result with the image whose argument fields are set by offset. The separate tests
 * cover stamping, which happens after building, and the input for which a builder returns no
 * message.
 */
#include "netapi/request_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netapi/message.h"
#include "request_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The odd length shows that data is not padded, and the final zero byte shows that it is not cut
// like a C string.
const Bytes kData = {0xDE, 0xAD, 0xBE, 0xEF, 0x00};

// The 64-byte command part with flag 0x4, with or without data at 64.
GoldenImage full(uint32_t command, const Bytes& data = {}) {
    // With the five bytes of kData the size is 69, the data offset 64 and the data size 5. Without
    // data the size is 64 and the offset must be 0 rather than 64.
    const uint32_t size = 64 + static_cast<uint32_t>(data.size());
    GoldenImage image = request_image(
        {command, 0x4, size, static_cast<uint16_t>(data.empty() ? 0 : 64), static_cast<uint32_t>(data.size())});
    for (size_t i = 0; i < data.size(); ++i) image.Bytes(64 + i, {data[i]});
    return image;
}

// The 48-byte command part with flag 0x1 and the capacity in the data-size field.
GoldenImage read(uint32_t command, uint32_t first_argument, uint32_t capacity) {
    return request_image({command, 0x1, 48, 0, capacity}).U32(44, first_argument);
}

// The builder has already run when a case is made, so a refusal arrives here as an empty optional
// and fails the test instead of being dereferenced in the table.
struct BuilderCase {
    std::string name;
    std::optional<Bytes> built;
    Bytes expected;
};

class BuilderTable : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(BuilderTable, GoldenBytes) {
    // ASSERT ends the test here, as the next line dereferences the optional.
    ASSERT_TRUE(GetParam().built.has_value());
    EXPECT_EQ(*GetParam().built, GetParam().expected);
}

// Arguments mostly differ within a row, so two swapped fields change the bytes. Some places are
// easy to get wrong: stop_session also writes a 1 at offset 56, command_8199 leaves offset 52 zero
// between its two arguments, and command_8202 puts its last argument at 44, ahead of the others.
// set_display_number writes its optional third argument at 48 and leaves zero there without it.
// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Client, BuilderTable,
    ::testing::Values(
        BuilderCase{"create_session", build_create_session(0, 1, 0, 0x1401A8C0, kData),
                    full(8193, kData).U32(52, 1).Bytes(60, {0xC0, 0xA8, 0x01, 0x14}).Get()},
        BuilderCase{"create_session_every_argument", build_create_session(1, 2, 3, 4, kData),
                    full(8193, kData).U32(48, 1).U32(52, 2).U32(56, 3).U32(60, 4).Get()},
        BuilderCase{"create_session_without_data", build_create_session(0, 1, 0, 0, {}), full(8193).U32(52, 1).Get()},
        BuilderCase{"set_session_program", build_set_session_program(4102, kData),
                    full(8224, kData).U32(52, 4102).Get()},
        BuilderCase{"start_session", build_start_session(1, 4102), full(8197).U32(48, 1).U32(52, 4102).Get()},
        BuilderCase{"stop_session", build_stop_session(4, 3001), full(8198).U32(48, 4).U32(52, 3001).U32(56, 1).Get()},
        BuilderCase{"set_display_number", build_set_display_number(4102, 12),
                    full(8215).U32(52, 4102).U32(56, 12).Get()},
        BuilderCase{"set_display_number_of_a_link", build_set_display_number(4102, 12, 3001),
                    full(8215).U32(48, 3001).U32(52, 4102).U32(56, 12).Get()},
        BuilderCase{"set_session_state", build_set_session_state(12, 1), full(8217).U32(52, 12).U32(56, 1).Get()},
        BuilderCase{"ping", build_ping(), read(8216, 0, 0).Get()},
        BuilderCase{"get_session_records", build_get_session_records(0, 65536), read(8196, 0, 65536).Get()},
        BuilderCase{"get_session_info", build_get_session_info(12, 136), read(8212, 12, 136).Get()},
        BuilderCase{"get_session_program", build_get_session_program(12, 648), read(8214, 12, 648).Get()},
        BuilderCase{"deprecated", build_deprecated(12, 100), read(8213, 12, 100).Get()},
        BuilderCase{"command_8194", build_command_8194(5, 6), full(8194).U32(48, 5).U32(52, 6).Get()},
        BuilderCase{"command_8194_ex", build_command_8194_ex(5, 6, 7, 8),
                    full(8194).U32(48, 5).U32(52, 6).U32(56, 7).U32(60, 8).Get()},
        BuilderCase{"command_8199", build_command_8199(5, 6, kData), full(8199, kData).U32(48, 5).U32(56, 6).Get()},
        BuilderCase{"command_8202", build_command_8202(5, 6, 7, 512),
                    full(8202).U32(44, 512).U32(48, 5).U32(52, 6).U32(56, 7).Get()},
        BuilderCase{"command_8204", build_command_8204(5, 6), full(8204).U32(48, 5).U32(52, 6).Get()},
        BuilderCase{"command_8208", build_command_8208(5, 6), full(8208).U32(48, 5).U32(52, 6).Get()},
        BuilderCase{"command_8209", build_command_8209(kData), full(8209, kData).Get()},
        BuilderCase{"command_8210", build_command_8210(kData), full(8210, kData).Get()}),
    [](const ::testing::TestParamInfo<BuilderCase>& info) { return info.param.name; });

TEST(RequestBuilder, PingStampedAsTheProtocolShowsIt) {
    Bytes ping = build_ping();
    // Stamping fills offsets 36 and 40, which build_ping leaves zero, and changes nothing else in
    // the message.
    ASSERT_TRUE(stamp_request(ping, 0x04030201, 7));
    const Bytes expected = {
        0x5A, 0x43, 0x19, 0x36, 0x30, 0x00, 0x00, 0x00,  // header, 48 bytes
        0,    0,    0,    0,    0,    0,    0,    0,     //
        0x18, 0x20, 0x00, 0x00,                          // 8216
        0,    0,    0,    0,    0,    0,    0,    0,     //
        0x01, 0x00, 0x00, 0x00,                          // flags 0x1, no data offset
        0x00, 0x00, 0x00, 0x00,                          // capacity 0
        0x01, 0x02, 0x03, 0x04,                          // thread id
        0x07, 0x00, 0x00, 0x00,                          // sequence
        0x00, 0x00, 0x00, 0x00,                          // argument
    };
    EXPECT_EQ(ping, expected);
}

TEST(RequestBuilder, StampRefusesBytesTooShortForARequest) {
    // 40 bytes have room for the thread id at 36 but not for the sequence at 40. The second check
    // makes sure that a refused stamp does not leave half of its work behind.
    Bytes short_bytes(40, 0);
    EXPECT_FALSE(stamp_request(short_bytes, 1, 1));
    EXPECT_EQ(short_bytes, Bytes(40, 0));
}

// Negative numbers are refused as well as zero. Tested merely for being nonzero, -1 would pass and
// travel as 0xFFFFFFFF.
TEST(RequestBuilder, SetDisplayNumberNeedsBothAboveZero) {
    EXPECT_FALSE(build_set_display_number(0, 12));
    EXPECT_FALSE(build_set_display_number(4102, 0));
    EXPECT_FALSE(build_set_display_number(-1, 12));
    EXPECT_FALSE(build_set_display_number(4102, -3));
}

TEST(RequestBuilder, DataBeyondWhatTheServerTakesIsRefused) {
    // The limit covers the whole message, so the 64-byte command part is taken off first. The
    // largest data gives a message of exactly kNetApiServerMessageLimit bytes, and one byte more
    // must be refused by the builders that take data.
    const Bytes largest(kNetApiServerMessageLimit - 64, 'a');
    const Bytes too_large(kNetApiServerMessageLimit - 63, 'a');
    EXPECT_TRUE(build_set_session_program(4102, largest));
    EXPECT_FALSE(build_set_session_program(4102, too_large));
    EXPECT_FALSE(build_create_session(0, 1, 0, 0, too_large));
    EXPECT_FALSE(build_command_8199(0, 0, too_large));
    EXPECT_FALSE(build_command_8209(too_large));
    EXPECT_FALSE(build_command_8210(too_large));
}

}  // namespace
