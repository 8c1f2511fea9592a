/*
 * Pins the wire layout of the client descriptor and the behaviour of the functions that fill,
 * split, gather and read it. One fixed profile goes through initialisation, capability words and
 * key block, and the result is compared with an expected image written as offset and byte runs,
 * bare and inside CliMsgB. The table of edge cases changes that same profile one setting at a time
 * and looks only at the fields concerned. Offsets count from the descriptor's first byte, so a
 * moved field has to be followed in the image and in the literal offsets of the later tests.
 */
#include "linkwire/client_descriptor.h"
#include "golden_image.h"
#include "linkwire/client_descriptor_builder.h"
#include "linkwire/handshake_messages.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using namespace linkwire;

// Gives the expected serial bytes by XOR with 0x5C, worked out here rather than through
// ScrambleSerial, so an error there cannot hide in the expectation too.
std::vector<uint8_t> Scrambled(const std::string& text) {
    std::vector<uint8_t> out(text.begin(), text.end());
    for (auto& b : out) b ^= 0x5C;
    return out;
}

// Counts from 0x80 to 0xFF, so no two bytes are equal and a key byte put in the wrong place shows
// up.
std::array<uint8_t, 128> PatternKeyBlock() {
    std::array<uint8_t, 128> block{};
    std::iota(block.begin(), block.end(), uint8_t(0x80));
    return block;
}

// A device with every optional feature on, so that every field of the table
// carries a value.
ClientDescriptorProfile KnownProfile() {
    ClientDescriptorProfile p;
    p.serial = "HV0123456789";
    p.user_name = u"alice";
    p.password = u"s3cret";
    p.logon_mode = 1;
    p.width = 1024;
    p.height = 768;
    p.depth = 16;
    p.video_modes = {{1024, 768}};
    p.optional_blocks_announced = true;
    p.block_a = u"server-a.example";
    p.block_b = u"profile-b";
    p.usb_enabled = true;
    p.head = 2;
    // The high halves of these numbers are set on purpose: the image expects just the low 16 bits,
    // so 0x11110005 arrives as 5 and 0x22220006 as 6.
    p.channels[0] = {0x00020001, 0x00040003, false, false, 0};
    p.channels[1] = {0x11110005, 0x22220006, true, true, 3};
    p.channels[2] = {7, 8, true, true, 0};
    p.channels[3] = {};
    p.channels[4] = {9, 10, false, true, 2};
    return p;
}

// The complete build sequence. The edge cases repeat its first two steps but leave out the key
// block.
ClientDescriptor BuildKnownDescriptor() {
    const auto profile = KnownProfile();
    ClientDescriptor d = InitClientDescriptor(profile);
    WriteCapabilityWords(d, profile);
    PutKeyBlock(d, PatternKeyBlock());
    return d;
}

std::vector<ByteRun> KnownDescriptorGolden() {
    const auto key = PatternKeyBlock();
    // Lays out one 16-byte channel entry: an 8-byte name, the word 1, two numbers and the mode
    // word. Names shorter than eight letters need their trailing spaces, or the words behind them
    // would shift.
    auto channel = [](const char* name, uint16_t hi, uint16_t lo, uint16_t mode) {
        return Cat({Ascii(name), {1, 0}, Le16(hi), Le16(lo), Le16(mode)});
    };
    // Some runs are derived from the profile. The mode word 0x780 is 0x80 and 0x100 for the two
    // protection flags plus cipher index 3 shifted left by 9; the USB entry's 0xD00 is 0x100,
    // index 2 as 0x400, and 0x800. The word at 884 is 1024 in the high half and 768 with 0x6000 in
    // the low half. The key block is split: bytes 20 to 127 sit at 968, the first 20 at 1292. The
    // serial's 12 characters are followed by 20 bytes of 0x5C, which is scrambled zero padding.
    return {
        {0, Ascii("KELD4300")},
        {8, Le16(3)},
        {10, Le16(6)},
        {22, Le16(5)},
        {24, channel("HTSAUDIO", 0x0001, 0x0003, 0)},
        {40, channel("MRVCARD ", 0x0005, 0x0006, 0x780)},
        {56, channel("VIRTHID ", 7, 8, 0x180)},
        {72, channel("HTSAVST ", 0, 0, 0)},
        {88, channel("HTSXHCI ", 9, 10, 0xD00)},
        {344, Utf16Le(u"alice")},
        {410, Utf16Le(u"s3cret")},
        {472, Cat({Le32(1024), Le32(768), Le32(16)})},
        {484, Le32(0x9034AA12)},
        {532, Le32(0x40000000)},
        {884, Le32(0x04006300)},
        {968, std::vector<uint8_t>(key.begin() + 20, key.end())},
        {1092, Cat({Le32(0x800000), Le32(0x10000), Le32(0x1001F)})},
        {1264, Cat({Le32(0x8024A912), Le32(1)})},
        {1280, Cat({Le32(0x8024A912), Le32(1)})},
        {1292, std::vector<uint8_t>(key.begin(), key.begin() + 20)},
        {1408, Cat({Le32(0x7014A812), Le16(5), Le16(4)})},
        {1440, Cat({Le32(4300), Le32(1000), Le32(5)})},
        {1452, Cat({Scrambled("HV0123456789"), std::vector<uint8_t>(20, 0x5C)})},
        {1484, Le32(0x40000000)},
        {1532, Le32(2)},
        {1540, Utf16Le(u"server-a.example")},
        {2060, Utf16Le(u"profile-b")},
    };
}

TEST(ClientDescriptorTest, KnownProfileGivesGoldenBytes) {
    const ClientDescriptor d = BuildKnownDescriptor();
    ExpectSameBytes(RecordBytes(d), ExpandGolden(2644, KnownDescriptorGolden()));
}

TEST(ClientDescriptorTest, CliMsgBCarriesTheWholeDescriptorBehindHeaderAndCommand) {
    const auto message = BuildCliMsgB(BuildKnownDescriptor());
    std::vector<ByteRun> runs = {{0, Cat({Le32(2648), Le16(2), Le16(0xFAFA), Le32(0)})}, {12, Le32(0x103)}};
    for (auto run : KnownDescriptorGolden()) {
        // The descriptor starts behind 12 header bytes and the 4-byte command. The header's
        // length, 2648, counts the command but not the header itself.
        run.offset += 16;
        runs.push_back(run);
    }
    ExpectSameBytes(message, ExpandGolden(16 + 2644, runs));
}

// Both blocks must have text for the long form; with one empty, block A is dropped as well and the
// flags fall from 3 to 1. The body is then 4 + 1540 = 1544 bytes.
TEST(ClientDescriptorTest, WithoutOptionalBlocksTheDescriptorTravelsIn1540Bytes) {
    auto profile = KnownProfile();
    profile.block_b = u"";  // announced, but block B empty: no blocks
    const ClientDescriptor d = InitClientDescriptor(profile);
    EXPECT_EQ(d.flags, 1);
    EXPECT_EQ(WireSize(d), 1540u);
    EXPECT_EQ(d.block_a[0], 0);
    const auto message = BuildCliMsgB(d);
    ASSERT_EQ(message.size(), 12u + 1544u);
    uint32_t length = 0;
    ASSERT_TRUE(GetU32(message, 0, length));
    EXPECT_EQ(length, 1544u);
}

// The members are plain function pointers, so the lambdas in the table cannot capture anything; a
// check sees just the finished descriptor.
struct ProfileEdgeCase {
    const char* name;
    void (*change)(ClientDescriptorProfile&);
    void (*check)(const ClientDescriptor&);
};

const ProfileEdgeCase kProfileEdgeCases[] = {
    {"NoUsbLeavesFifthEntryZero", [](ClientDescriptorProfile& p) { p.usb_enabled = false; },
     [](const ClientDescriptor& d) {
         EXPECT_EQ(d.channel_count, 4);
         // The fifth entry starts at 24 + 4 * 16 = 88 and must be blank, name included, when it is
         // not counted.
         const auto bytes = RecordBytes(d);
         for (std::size_t i = 88; i < 104; ++i) EXPECT_EQ(bytes[i], 0) << i;
     }},
    {"UsbEntryAlwaysCarriesBit11", [](ClientDescriptorProfile& p) { p.channels[4] = {}; },
     [](const ClientDescriptor& d) {
         EXPECT_EQ(std::string(d.channels[4].name, 8), "HTSXHCI ");
         EXPECT_EQ(d.channels[4].mode_word, 0x800);
     }},
    {"Wuxga",
     [](ClientDescriptorProfile& p) {
         p.video_modes = {{1920, 1200}};
     },
     [](const ClientDescriptor& d) {
         uint32_t word = 0;
         ASSERT_TRUE(GetU32(RecordBytes(d), 884, word));
         // 1920 is 0x780 and 1200 is 0x4B0. This mode gets 0x2000 in its low half, where 1024x768
         // and 1920x1080 get 0x6000.
         EXPECT_EQ(word, 0x078024B0u);
     }},
    {"LogonModeZeroSendsNoPassword", [](ClientDescriptorProfile& p) { p.logon_mode = 0; },
     [](const ClientDescriptor& d) {
         for (char16_t c : d.password) EXPECT_EQ(c, 0);
         EXPECT_EQ(d.logon_flags, 0u);
     }},
    {"LogonModeTwoSendsPasswordWithoutFlag", [](ClientDescriptorProfile& p) { p.logon_mode = 2; },
     [](const ClientDescriptor& d) {
         // Modes 1 and 2 both send the password; the flag 0x40000000 belongs to mode 1 alone.
         EXPECT_EQ(d.password[0], u's');
         EXPECT_EQ(d.logon_flags, 0u);
     }},
    {"LongUserNameCutTo31", [](ClientDescriptorProfile& p) { p.user_name = std::u16string(40, u'u'); },
     [](const ClientDescriptor& d) {
         // The last of the 32 places stays zero as terminator, and the field behind it must not be
         // overwritten.
         EXPECT_EQ(d.user_name[30], u'u');
         EXPECT_EQ(d.user_name[31], 0);
         EXPECT_EQ(d.reserved1, 0);
     }},
    {"LongPasswordCutTo30", [](ClientDescriptorProfile& p) { p.password = std::u16string(35, u'p'); },
     [](const ClientDescriptor& d) {
         // Thirty characters from offset 410 end at 470, just before the zero word that separates
         // them from the width at 472.
         EXPECT_EQ(d.password[29], u'p');
         EXPECT_EQ(d.reserved2, 0);
         EXPECT_EQ(d.width, 1024u);
     }},
    {"LongSerialCutTo32", [](ClientDescriptorProfile& p) { p.serial = std::string(40, 'S'); },
     [](const ClientDescriptor& d) {
         // A full serial has no terminator, so it cannot be read as a C string; the intact flags
         // show that nothing ran past it.
         for (uint8_t b : d.serial) EXPECT_EQ(b, 'S' ^ 0x5C);
         EXPECT_EQ(d.logon_flags, 0x40000000u);
     }},
    {"CompatibilityModeSendsIdentity", [](ClientDescriptorProfile& p) { p.compatibility_mode = true; },
     [](const ClientDescriptor& d) {
         // Scrambling works in place and the descriptor is const, hence the copy. Unscrambling
         // turns the padding back into zeros, which end the string.
         ClientDescriptor copy = d;
         ScrambleSerial(copy);
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.serial)), std::string(kCompatibilityIdentity));
     }},
    {"NoJpegDropsFeatureBit", [](ClientDescriptorProfile& p) { p.jpeg_disabled = true; },
     [](const ClientDescriptor& d) {
         uint32_t word = 0;
         ASSERT_TRUE(GetU32(RecordBytes(d), 1100, word));
         // With JPEG on, the same word is 0x1001F; only 0x10000 goes.
         EXPECT_EQ(word, 0x1Fu);
     }},
    {"TooManyModesStopBeforeKeyBlock",
     [](ClientDescriptorProfile& p) {
         p.video_modes.assign(30, VideoMode{800, 600});
     },
     [](const ClientDescriptor& d) {
         // Mode words fill 884 to 967, room for (968 - 884) / 4 = 21 of the 30. The word at 964 is
         // the last one, and 968 reads zero because this suite never places a key block.
         uint32_t word = 0;
         ASSERT_TRUE(GetU32(RecordBytes(d), 964, word));
         EXPECT_EQ(word, VideoModeWord(800, 600));
         ASSERT_TRUE(GetU32(RecordBytes(d), 968, word));
         EXPECT_EQ(word, 0u);
     }},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the pointers.
void PrintTo(const ProfileEdgeCase& c, std::ostream* os) { *os << c.name; }

class ProfileEdgeTest : public ::testing::TestWithParam<ProfileEdgeCase> {};

TEST_P(ProfileEdgeTest, DescriptorFollowsProfile) {
    auto profile = KnownProfile();
    GetParam().change(profile);
    ClientDescriptor d = InitClientDescriptor(profile);
    WriteCapabilityWords(d, profile);
    GetParam().check(d);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Profiles, ProfileEdgeTest, ::testing::ValuesIn(kProfileEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClientDescriptorTest, DefaultChannelsProtectOnlyTheInputSlot) {
    ClientDescriptorProfile profile;
    profile.usb_enabled = true;
    const ClientDescriptor d = InitClientDescriptor(profile);
    const uint16_t expected[] = {0, 0, 0x180, 0, 0x800};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d.channels[i].mode_word, expected[i]) << i;
}

// The index counts when at least one protection flag is set: index 3 without either gives 0, index
// 1 with the first gives 0x80 + 0x200 = 0x280.
TEST(ClientDescriptorTest, ModeWordCarriesCipherIndexOnlyWhenProtected) {
    EXPECT_EQ(ChannelModeWord(false, false, 3, false), 0);
    EXPECT_EQ(ChannelModeWord(true, false, 1, false), 0x280);
    EXPECT_EQ(ChannelModeWord(false, true, 2, false), 0x500);
    EXPECT_EQ(ChannelModeWord(true, true, 3, true), 0xF80);
    EXPECT_EQ(VideoModeWord(1024, 768), (1024u << 16) | (768u | 0x6000u));
    EXPECT_EQ(VideoModeWord(1920, 1080), (1920u << 16) | (1080u | 0x6000u));
}

TEST(ClientDescriptorTest, KeyBlockSplitsAndJoinsAgain) {
    ClientDescriptor d{};
    const auto block = PatternKeyBlock();
    PutKeyBlock(d, block);
    EXPECT_EQ(GetKeyBlock(d), block);
    EXPECT_EQ(d.key_block_head[0], block[0]);
    EXPECT_EQ(RecordBytes(d)[968], block[20]);
    EXPECT_EQ(RecordBytes(d)[1075], block[127]);
}

TEST(ClientDescriptorTest, ProtectedSectionsGatherInOrderAndScatterBack) {
    for (bool blocks : {false, true}) {
        ClientDescriptor d{};
        d.flags = blocks ? 3 : 1;
        auto bytes = RecordBytes(d);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Bytes 8 and 9 hold the flags, which decide whether three or four sections are
            // gathered, so the pattern must not touch them.
            if (i != 8 && i != 9) bytes[i] = uint8_t(i * 7 + 1);
        }
        // The sections are 946 bytes from 22, 212 from 1076, 212 from 1328 and, with blocks, 1040
        // from 1540: 1370 or 2410 in all. Both parts of the key block lie in the gaps.
        std::vector<uint8_t> gathered(blocks ? 2410 : 1370);
        ASSERT_TRUE(GatherProtectedSections(d, gathered));
        EXPECT_EQ(gathered[0], bytes[22]);
        EXPECT_EQ(gathered[946], bytes[1076]);
        EXPECT_EQ(gathered[946 + 212], bytes[1328]);
        if (blocks) {
            EXPECT_EQ(gathered[1370], bytes[1540]);
        }

        const ClientDescriptor before = d;
        // Inverting every gathered byte makes each one differ from the original, so the loop below
        // can tell written bytes from untouched ones.
        for (auto& b : gathered) b ^= 0xFF;
        ASSERT_TRUE(ScatterProtectedSections(d, gathered));
        const auto after = RecordBytes(d);
        const auto original = RecordBytes(before);
        for (std::size_t i = 0; i < after.size(); ++i) {
            bool inside = false;
            for (std::size_t s = 0; s < (blocks ? 4u : 3u); ++s) {
                inside |= i >= kProtectedSections[s].begin && i < kProtectedSections[s].end;
            }
            ASSERT_EQ(after[i], inside ? uint8_t(original[i] ^ 0xFF) : original[i]) << i;
        }
        std::vector<uint8_t> wrong(gathered.size() + 1);
        EXPECT_FALSE(GatherProtectedSections(d, wrong));
        EXPECT_FALSE(ScatterProtectedSections(d, wrong));
    }
}

TEST(ClientDescriptorTest, ReadAcceptsOnlyTheTwoWireSizes) {
    const ClientDescriptor known = BuildKnownDescriptor();
    const auto bytes = RecordBytes(known);
    ClientDescriptor read{};
    ASSERT_TRUE(ReadClientDescriptor(bytes, read));
    ExpectSameBytes(RecordBytes(read), bytes);

    // The target still holds the full descriptor from the read above, so a zero block A proves
    // that a short read clears the tail.
    ASSERT_TRUE(ReadClientDescriptor(bytes.first(1540), read));
    EXPECT_EQ(read.block_a[0], 0);  // bytes from 1540 on stay zero
    EXPECT_EQ(read.head, 2u);

    // A marker value: a refused size must leave the caller's descriptor as it was.
    read.width = 77;
    for (std::size_t size : {0u, 28u, 1539u, 1541u, 2643u}) {
        EXPECT_FALSE(ReadClientDescriptor(bytes.first(size), read)) << size;
    }
    EXPECT_EQ(read.width, 77u);
}

// Initialisation has already scrambled the serial once, so this second pass brings the text back.
TEST(ClientDescriptorTest, ScrambleIsItsOwnInverse) {
    ClientDescriptor d = InitClientDescriptor(KnownProfile());
    ScrambleSerial(d);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.serial)), "HV0123456789");
}

}  // namespace
