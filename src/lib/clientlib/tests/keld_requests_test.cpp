// Every request of the device protocol against bytes written from the
// published offsets.
#include <gtest/gtest.h>

#include <numeric>

#include "clientlib/keld_requests.h"
#include "clientlib/keld_wire.h"
#include "keld_golden.h"

namespace {

using keld_golden::Bytes;
using keld_golden::Header;

// Compares each request the library builds with a golden datagram of the same fields. Whole
// vectors are compared, so a wrong length or a stray nonzero byte in the padding fails as surely
// as a wrong field. Requests that are only a header run through one parameterised test; those with
// a body get their own, which start from the golden header where there is one and add the body by
// offset. Builders that can refuse their input return an optional, and the tests try sizes on both
// sides of the limits.
constexpr KeldIdentityWords kIds{0x3D2C1B00, 0x00005F4E};

struct HeaderCase {
    const char* name;
    Bytes built;
    Header expected;
};

class KeldHeaderRequest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(KeldHeaderRequest, MatchesPublishedBytes) {
    EXPECT_EQ(GetParam().built, keld_golden::request(GetParam().expected));
}

// Members left out of an expected header are zero, so a row lists values only as far as its last
// nonzero one. The closing lambda turns the row's name into the test's name, so names must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    AllHeaderOnlyTypes, KeldHeaderRequest,
    ::testing::Values(HeaderCase{"info", keld_build_info_request(77), {1, 77, 40}},
                      HeaderCase{
                          "get_profile", keld_build_get_profile(kIds, 2), {3, 234, 40, kIds.word1, kIds.word2, 7, 2}},
                      HeaderCase{"reset", keld_build_reset(kIds), {5, 0, 40, kIds.word1, kIds.word2}},
                      HeaderCase{"group_names", keld_build_get_group_names(), {9, 235, 40}},
                      HeaderCase{"group_servers", keld_build_get_group_servers(4), {10, 235, 40, 0, 0, 0, 4}},
                      HeaderCase{"begin_groups", keld_build_begin_groups(true), {12, 120, 40, 0, 0, 1}},
                      HeaderCase{"no_groups", keld_build_begin_groups(false), {12, 120, 40}},
                      HeaderCase{"server_names", keld_build_get_server_names(), {13, 235, 40}},
                      HeaderCase{"block_form2", keld_build_get_block(2), {14, 178, 40, 0, 0, 0, 2}},
                      HeaderCase{"block_form1", keld_build_get_block(1), {14, 178, 40, 0, 0, 0, 1}},
                      HeaderCase{"refresh", keld_build_refresh_servers(), {16, 236, 40}},
                      HeaderCase{"ext_block", keld_build_get_ext_block(), {17, 178, 40, 0, 0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeldProbe, IsTheHeaderCutAfterByteTwentyAndTheDaemonSendsIt) {
    Bytes probe = keld_build_probe(325);
    Bytes expected = keld_golden::request({1, 325, 40});
    // The length field starts at 20, so a cut to 21 bytes leaves only its low byte, 40. The probe
    // has zero there, hence the next line.
    expected.resize(21);
    expected[20] = 0;  // the length field is cut
    EXPECT_EQ(probe, expected);

    // The library has two encoders for this packet, and both must give the same 21 bytes.
    const KeldInfoRequest daemon = keld_encode_info_request(325);
    EXPECT_EQ(Bytes(daemon.begin(), daemon.end()), expected);
}

// Counts up from 1 and wraps from 255 to 0, so data copied to the wrong offset shows up, which a
// constant fill would hide.
Bytes block(std::size_t size) {
    Bytes b(size);
    std::iota(b.begin(), b.end(), std::uint8_t{1});
    return b;
}

// Each total is the block plus the 40-byte header: 2068 gives 2108, 2720 gives 2760 and 4244 gives
// 4284.
TEST(KeldBlockRequest, CarriesTheBlockFromFortyAndRefusesAnyOtherSize) {
    struct Case {
        std::optional<KeldDatagram> built;
        Header header;
        std::size_t data;
    } cases[] = {
        {keld_build_set_block(1, block(2068)), {15, 179, 2108, 0, 0, 0, 1}, 2068},
        {keld_build_set_block(2, block(2720)), {15, 179, 2760, 0, 0, 0, 2}, 2720},
        {keld_build_set_ext_block(block(4244)), {18, 178, 4284, 0, 0, 0, 1}, 4244},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.built);
        Bytes expected = keld_golden::request(c.header);
        Bytes data = block(c.data);
        std::copy(data.begin(), data.end(), expected.begin() + 40);
        EXPECT_EQ(*c.built, expected) << c.header.type;
    }
    // 2720 bytes is a valid block, but for form 2, so the size has to be checked against the form
    // and not just against a set of known sizes.
    EXPECT_FALSE(keld_build_set_block(1, block(2720)));
    EXPECT_FALSE(keld_build_set_block(3, block(2068)));
    EXPECT_FALSE(keld_build_set_ext_block(block(4243)));
}

TEST(KeldSetInfoRequest, WritesEachFieldAtItsOffset) {
    KeldSetInfoFields f;
    f.field_mask = kKeldSetAddresses | kKeldSetProtection | kKeldSetPassword | kKeldSetName;
    f.static_address = 0x0200630A;
    f.gateway_address = 0x0100630A;
    f.dynamic_address = 1;
    f.protection_off = 1;
    f.setup_password = {'s', 'e', 'c', 'r', 'e', 't'};
    // The name field runs from 85 to 147, so 62 characters and a NUL fill it exactly and the next
    // field starts at 148.
    f.name = std::string(62, 'n');
    f.auto_profile_index = 2;
    auto built = keld_build_set_info(9, kIds, f);
    ASSERT_TRUE(built);

    // This request puts the field mask where others have the argument, at 32, and the static
    // address where others have the index, at 36. 0x66E is the four mask flags combined. Addresses
    // lie in memory in network order: 0x0200630A is stored as 0A 63 00 02, or 10.99.0.2.
    Bytes expected = keld_golden::request({2, 9, 152, kIds.word1, kIds.word2, 0x66E, 0x0200630A});
    keld_golden::put32(expected, 40, 0x0100630A);
    keld_golden::put32(expected, 44, 1);
    keld_golden::put32(expected, 56, 1);
    keld_golden::put_text(expected, 60, "secret");
    keld_golden::put_text(expected, 85, std::string(62, 'n'));
    keld_golden::put32(expected, 148, 2);
    EXPECT_EQ(*built, expected);

    f.name = std::string(63, 'n');  // no room for the NUL
    EXPECT_FALSE(keld_build_set_info(9, kIds, f));
}

TEST(KeldSetProfileRequest, Is340BytesWithSevenOr408WithModeCode) {
    KeldProfileFields p;
    p.enabled = true;
    p.server_address = 0xFFFFFFFF;
    p.connection_name = "Desk";
    p.user_name = "ann";
    p.auto_logon = true;
    p.domain = "HQ";
    p.video_mode_index = 5;
    p.refresh_rate = 60;
    p.start_program = true;
    p.program = "/usr/bin/xterm";
    p.working_folder = "/home/ann";

    // Both layouts share everything up to 340, so the lambda takes only what differs: the length,
    // the argument and the mode index. The 0xFFFFFFFF at 168 matches no field set above, so it has
    // to appear without being asked for.
    auto expected = [&](std::uint32_t length, std::uint32_t argument, std::uint16_t mode_index) {
        Bytes b = keld_golden::request({4, 3, length, kIds.word1, kIds.word2, argument, 1});
        keld_golden::put32(b, 40, 1);
        keld_golden::put32(b, 44, 0xFFFFFFFF);
        keld_golden::put_text(b, 48, "Desk");
        keld_golden::put_text(b, 96, "ann");
        // Logon is a single byte here because the domain starts at the very next offset.
        b[128] = 1;
        keld_golden::put_text(b, 129, "HQ");
        keld_golden::put16(b, 160, mode_index);
        keld_golden::put16(b, 162, 60);
        keld_golden::put32(b, 164, 1);
        keld_golden::put32(b, 168, 0xFFFFFFFF);
        keld_golden::put_text(b, 176, "/usr/bin/xterm");
        keld_golden::put_text(b, 240, "/home/ann");
        return b;
    };
    auto plain = keld_build_set_profile(3, kIds, 1, p);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, expected(340, 7, 5));

    // Giving a mode code changes four things at once: the length grows from 340 to 408, the
    // argument from 7 to 0x17, the mode index 5 is sent as 0, and the code goes to 340. The 64
    // bytes after it stay zero.
    p.mode_code = 0x04006300;  // 1024x768, 16 bits
    auto with_modes = keld_build_set_profile(3, kIds, 1, p);
    ASSERT_TRUE(with_modes);
    Bytes b = expected(408, 0x17, 0);
    keld_golden::put32(b, 340, 0x04006300);
    EXPECT_EQ(*with_modes, b);

    // The domain has 129 to 159, 31 bytes, so 31 characters leave no room for the NUL before the
    // mode index at 160.
    p.domain = std::string(31, 'd');
    EXPECT_FALSE(keld_build_set_profile(3, kIds, 1, p));
}

TEST(KeldSetGroupRequest, PacksTheStringsAndRefusesMoreThan2048Bytes) {
    auto built = keld_build_set_group("North", {"ts1", "ts2"}, true);
    ASSERT_TRUE(built);
    // The strings are packed one after another, each with its NUL: 6 + 4 + 4 = 14 bytes. The group
    // name comes first and the servers follow in the order given.
    Bytes expected = keld_golden::request({11, 120, 40 + 14, 0, 0, 1});
    keld_golden::put_text(expected, 40, std::string("North\0ts1\0ts2\0", 14));
    EXPECT_EQ(*built, expected);

    // 40 + 6 + 2002 = 2048 fits; one byte more does not.
    EXPECT_TRUE(keld_build_set_group("North", {std::string(2001, 's')}, false));
    EXPECT_FALSE(keld_build_set_group("North", {std::string(2002, 's')}, false));
    // A NUL inside a name would split it into two strings for the receiver, so it is refused.
    EXPECT_FALSE(keld_build_set_group(std::string("No\0rth", 6), {}, false));
}

// These packets have no sequence or length field to fill: text starts at 20, straight after the
// magic and the code. Four fields of 64 bytes, at 20, 84, 148 and 212, make up the 276 bytes.
TEST(KeldCommandPacket, HasMagicCodeAndPayloadOnly) {
    Bytes latest(276, 0);
    keld_golden::put32(latest, 12, 0xAA550005);
    keld_golden::put16(latest, 16, 7);
    keld_golden::put_text(latest, 20, "Latest");
    EXPECT_EQ(keld_build_update_latest(), latest);

    Bytes from_host(276, 0);
    keld_golden::put32(from_host, 12, 0xAA550005);
    keld_golden::put16(from_host, 16, 8);
    keld_golden::put_text(from_host, 20, "boot.example");
    keld_golden::put_text(from_host, 84, "admin");
    // A byte above 0x7F goes out unchanged.
    keld_golden::put_text(from_host, 148, "pw\xE9");
    keld_golden::put_text(from_host, 212, "p610.img");
    auto built = keld_build_update_from_host("boot.example", "admin", "pw\xE9", "p610.img");
    ASSERT_TRUE(built);
    EXPECT_EQ(*built, from_host);
    // A file name of 64 characters would fill its field and leave no NUL, so nothing is built.
    EXPECT_FALSE(keld_build_update_from_host("h", "u", "p", std::string(64, 'f')));
}

TEST(KeldBootServerQuery, IsFiveWordsWithThreeAtEight) {
    Bytes expected(20, 0);
    keld_golden::put32(expected, 8, 3);
    EXPECT_EQ(keld_build_boot_query(), expected);
}

TEST(KeldBootServerAnswer, WidensTheNameAndKeepsItsNul) {
    // The size is fixed at 1036 bytes however short the name is.
    Bytes expected(1036, 0);
    keld_golden::put32(expected, 12, 0xAA550003);
    keld_golden::put32(expected, 16, 1);
    // The last character checks the widening: it must become 0x00E4. Where char is signed,
    // widening it directly would give 0xFFE4, which is why the expected bytes go through an
    // unsigned type.
    const std::string name = "boot-\xE4";
    for (std::size_t i = 0; i < name.size(); ++i)
        keld_golden::put16(expected, 20 + 2 * i, static_cast<std::uint8_t>(name[i]));
    keld_golden::put32(expected, 84, 0x0100630A);
    EXPECT_EQ(keld_build_boot_answer(name, 0x0100630A), expected);

    // 40 characters are cut to 31 and the 32nd unit stays NUL.
    Bytes long_name = keld_build_boot_answer(std::string(40, 'x'), 0);
    // Unit 30, at offset 80, is the last one kept. Both bytes of unit 31 are checked, as the name
    // must end before the address at 84.
    EXPECT_EQ(long_name[20 + 2 * 30], 'x');
    EXPECT_EQ(long_name[20 + 2 * 31], 0);
    EXPECT_EQ(long_name[20 + 2 * 31 + 1], 0);
}

}  // namespace
