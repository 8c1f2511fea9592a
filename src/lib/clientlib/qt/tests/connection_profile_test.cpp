// Connection profiles: defaults, video modes and rates, the device's profile
// reply and set request, the stored form and the column texts.
#include "clientlib/qt/connection_profile.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_mgr.h"
#include "keld_golden.h"
#include "stored_round_trip.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <set>

namespace {

using keld_golden::Bytes;

// Packs a mode as the profiles do: width in the upper 16 bits, height in the lower, depth flags
// from bit 12 up. 1024 x 768 in 16 bits is 0x04000300 | 0x2000 = 0x04002300. The height must stay
// below 4096, or it would run into the depth flags.
constexpr std::uint32_t mode(int width, int height, std::uint32_t depth_bits) {
    return static_cast<std::uint32_t>(width) << 16 | static_cast<std::uint32_t>(height) | depth_bits;
}
// One bit for each depth, so a single list entry can offer several depths of the same size.
constexpr std::uint32_t k8 = 0x1000, k16 = 0x2000, k24 = 0x4000;

// 1024 x 768 in 16 and 24 bits, 800 x 600 in 8 bits (with unused high bits).
KeldProfile profile_with_modes() {
    // Slot 1 starts disabled and without auto-detection, which the column and compare tests build
    // on.
    KeldProfile p;
    p.SetDefaults(1);
    p.has_mode_list = true;
    // A rate of 0 marks an unused position; this entry offers two rates, the next one four.
    p.mode_list[0] = {mode(1024, 768, k16 | k24), {60, 75, 0, 0}};
    p.mode_list[1] = {mode(800, 600, k8) | 0x30000000, {60, 72, 75, 85}};
    // A mode code names a single depth, here the second of the two that the first entry offers.
    p.mode_code = mode(1024, 768, k24);
    return p;
}

// Checks the manager's three slots against one table: only slot 0 is enabled and auto-detecting,
// and its server address has all bits set. Indexes on both sides of 0 to 2 are refused, for
// reading a profile and for choosing the automatic one.
TEST(ProfileDefaults, SlotZeroIsTheEnabledAutomaticProfile) {
    ProfileMgr manager;
    EXPECT_EQ(manager.GetMaxProfiles(), 3);
    EXPECT_EQ(manager.GetAutoConnect(), 0);
    struct Row {
        const char* name;
        bool enabled;
        std::uint32_t server;
    };
    const Row rows[] = {
        {"Autodetection", true, 0xFFFFFFFF}, {"TS Connection#1", false, 0}, {"TS Connection#2", false, 0}};
    for (int i = 0; i < 3; ++i) {
        const KeldProfile* p = nullptr;
        ASSERT_TRUE(manager.GetProfile(i, p));
        EXPECT_EQ(p->Name, QString(rows[i].name));
        EXPECT_EQ(p->index, i);
        EXPECT_EQ(p->IsEnabled(), rows[i].enabled) << i;
        EXPECT_EQ(p->auto_detect, rows[i].enabled) << i;
        EXPECT_EQ(p->server_address, rows[i].server) << i;
        EXPECT_EQ(p->desktop, 1);
        EXPECT_EQ(p->builtin_mode, 5);
        EXPECT_EQ(p->RateHz(), 60);
    }
    const KeldProfile* none = nullptr;
    EXPECT_FALSE(manager.GetProfile(3, none));
    EXPECT_FALSE(manager.GetProfile(-1, none));
    EXPECT_FALSE(manager.SetAutoConnect(3));
    EXPECT_TRUE(manager.SetAutoConnect(2));

    // A profile that never went through SetDefaults belongs to no slot, and the manager must
    // refuse to store it.
    const KeldProfile free_standing;
    EXPECT_EQ(free_standing.index, -1);
    EXPECT_FALSE(free_standing.IsEnabled());
    EXPECT_EQ(free_standing.desktop, 0);
    EXPECT_TRUE(free_standing.Name.isEmpty());
    EXPECT_FALSE(manager.SetProfile(free_standing)) << "index -1 has no slot";
}

// Positions here count the texts and not the list entries: the first entry has two depths and
// takes positions 0 and 1, so position 2 is the second entry.
TEST(ProfileVideoModes, ModeListGivesOneModePerDepthInOrder) {
    KeldProfile p = profile_with_modes();
    EXPECT_EQ(video_mode_texts(p),
              QStringList({"1024 x 768 x 16 bit color", "1024 x 768 x 24 bit color", "800 x 600 , 256 colors"}));
    EXPECT_EQ(p.list_mode, 1) << "the position of the profile's mode code";
    EXPECT_EQ(p.GetVideoModeIndex(), 1);

    p.SetVideoModeIndex(2);
    EXPECT_EQ(p.mode_code, mode(800, 600, k8)) << "bits 28-31 cleared";
    EXPECT_EQ(p.list_mode, 2);
    // Three texts mean that 3 is the first position outside, which selects the fallback code and
    // does not keep the old one.
    p.SetVideoModeIndex(3);
    EXPECT_EQ(p.mode_code, kFallbackModeCode);

    // Position 3 of the rates {60, 72, 75, 85} is 85 Hz.
    p.SetVideoModeRate(2, 3);
    EXPECT_EQ(p.mode_code, mode(800, 600, k8));
    EXPECT_EQ(p.rate_position, 3);
    EXPECT_EQ(p.RateHz(), 85);
    EXPECT_EQ(p.Summary(), "800 x 600 , 256 colors, 85Hz");
    p.SetVideoModeRate(2, 4);
    EXPECT_EQ(p.rate_position, 3) << "positions above 3 are ignored";

    // RateTexts does more than list: it also moves the rate position to where the current rate
    // stands, here 75 at position 1 of {60, 75}.
    p.rate = 75;
    EXPECT_EQ(p.RateTexts(0), QStringList({"60Hz", "75Hz"}));
    EXPECT_EQ(p.rate_position, 1) << "the position of the rate";
    EXPECT_EQ(p.RateTexts(2), QStringList({"60Hz", "72Hz", "75Hz", "85Hz"}));
    EXPECT_EQ(p.RateTexts(3), QStringList());
}

TEST(ProfileVideoModes, OnlyTheFirstTwelveEntriesAreSelectable) {
    KeldProfile p;
    p.has_mode_list = true;
    // Each entry has one depth and a width of its own, so texts and entries share their positions
    // and every mode code is distinct.
    for (int i = 0; i < 13; ++i) p.mode_list[i] = {mode(640 + 16 * i, 480, k16), {60, 0, 0, 0}};
    EXPECT_EQ(video_mode_texts(p).size(), 13);
    // Position 11 is the twelfth entry, 816 x 480. Position 12 is still listed as a text but
    // selects the fallback.
    p.SetVideoModeIndex(11);
    EXPECT_EQ(p.mode_code, mode(640 + 16 * 11, 480, k16));
    p.SetVideoModeIndex(12);
    EXPECT_EQ(p.mode_code, kFallbackModeCode);
}

// Without a mode list the profile picks from a fixed table of nine modes, and `builtin_mode` is
// the position in it. In contrast to a listed mode, an index outside leaves the selection alone.
TEST(ProfileVideoModes, BuiltInModesAndTheirRates) {
    KeldProfile p;
    p.SetDefaults(0);
    const QStringList texts = video_mode_texts(p);
    ASSERT_EQ(texts.size(), 9);
    EXPECT_EQ(texts[0], "640 x 480 , 256 colors");
    EXPECT_EQ(texts[8], "1440 x 900 x 16 bit color");
    EXPECT_EQ(p.Summary(), "800 x 600 x 16 bit color 60Hz");

    p.SetVideoModeIndex(9);
    EXPECT_EQ(p.builtin_mode, 5) << "outside the table: ignored";
    p.SetVideoModeIndex(1);
    EXPECT_EQ(p.GetVideoModeIndex(), 1);

    struct Step {
        int mode;
        int position;
        int rate_after;
    };
    // Position 0 keeps the rate; a position the mode does not offer too.
    const Step steps[] = {{0, 1, 75}, {0, 0, 75}, {3, 1, 75}, {3, 0, 75}, {9, 1, 75}, {2, 2, 75}, {7, 0, 75}};
    // The steps share one profile: the first raises the rate from 60 to 75, and each later one
    // must leave that 75 in place.
    for (const Step& s : steps) {
        p.SetVideoModeRate(s.mode, s.position);
        EXPECT_EQ(p.rate, s.rate_after) << s.mode << "/" << s.position;
    }
    EXPECT_EQ(p.GetVideoModeRateIndex(0), 1);
    EXPECT_EQ(p.GetVideoModeRateIndex(3), -1) << "1280 x 1024 offers 60 Hz only";
    EXPECT_EQ(p.GetVideoModeRateIndex(9), -1);
    EXPECT_EQ(p.RateTexts(3), QStringList({"60Hz"}));
    // The rate is still 75 from the steps above, which this mode lacks, so the summary ends after
    // the colours.
    p.builtin_mode = 3;
    EXPECT_EQ(p.Summary(), "1280 x 1024 , 256 colors") << "no rate shown that the mode does not offer";
}

// A rate from 17 up is taken as Hz; a smaller one is a position. Without a mode list position 1
// means 75 and the other positions tried mean 60. With one, the position picks from the entry that
// matches the mode code, {60, 75, 0, 0}: 1 gives 75, the unused 3 gives 0, and 4 lies outside and
// gives 60.
TEST(ProfileRateHz, RatesAboveSixteenAreHzSmallerOnesPositions) {
    struct Case {
        bool mode_list;
        int rate;
        int hz;
    };
    const Case cases[] = {
        {false, 75, 75}, {false, 17, 17}, {false, 16, 60}, {false, 0, 60}, {false, 1, 75}, {false, -4, 60},
        {false, 2, 60},  {true, 85, 85},  {true, 0, 60},   {true, 1, 75},  {true, 3, 0},   {true, 4, 60},
    };
    for (const Case& c : cases) {
        KeldProfile p = profile_with_modes();
        p.has_mode_list = c.mode_list;
        p.rate = c.rate;
        EXPECT_EQ(p.RateHz(), c.hz) << c.mode_list << " " << c.rate;
    }
    // Position 1 would give 75 if an entry matched; with no entry for 1280 x 1024 the result is
    // 60.
    KeldProfile unmatched = profile_with_modes();
    unmatched.mode_code = mode(1280, 1024, k16);
    unmatched.rate = 1;
    EXPECT_EQ(unmatched.RateHz(), 60) << "no entry matches the mode code";
}

// A type-3 reply of `size` bytes: texts with 0xFF ends and trailing blanks,
// and 20 mode entries as far as the reply reaches.
Bytes profile_reply(std::size_t size) {
    // The header states a length of 504 whatever `size` is, so the tests exercise the number of
    // bytes received and not the length field.
    Bytes b = keld_golden::request({.type = 3, .sequence = 234, .length = 504, .index = 0});
    keld_golden::put32(b, 40, 1);
    keld_golden::put32(b, 44, inet_addr("10.99.0.1"));
    keld_golden::put_text(b, 48, "Office  ");
    keld_golden::put_text(b, 96, "anna\xffjunk");
    b[128] = 2;  // not 1: no automatic log-on
    keld_golden::put_text(b, 129, "CORP");
    keld_golden::put16(b, 160, 6);
    // A position and not Hz. With a mode list it selects the second rate, 75; in a short reply it
    // stays 1.
    keld_golden::put16(b, 162, 1);
    keld_golden::put32(b, 164, 2);  // nonzero: start the program
    keld_golden::put_text(b, 176, "xterm");
    keld_golden::put_text(b, 240, "/home/anna");
    keld_golden::put32(b, 340, mode(1024, 768, k16));
    for (std::size_t i = 0; i < 20; ++i) {
        // Adding `i` changes the low bits of the height, so the 20 entries differ and none is 0,
        // the value by which the test counts unused ones.
        keld_golden::put32(b, 344 + 8 * i, mode(1024, 768, k16 | k24) + static_cast<std::uint32_t>(i));
        b[348 + 8 * i] = 60;
        b[349 + 8 * i] = 75;
    }
    // Cuts the reply, or extends it with zero bytes for sizes above 504.
    b.resize(size);
    return b;
}

// Entries start at byte 344 and take 8 bytes each, so 408, 440 and 504 bytes hold 8, 12 and 20 of
// them. A size in between falls back to the next smaller count: 439 still gives 8. From 340 to 407
// bytes the reply parses without modes, and below 340 not at all.
TEST(ProfileFromReply, LengthDecidesTheModeList) {
    struct Case {
        std::size_t size;
        bool parsed;
        bool mode_list;
        int entries;
        int rate;
    };
    const Case cases[] = {
        {339, false, false, 0, 0}, {340, true, false, 0, 1},  {407, true, false, 0, 1},
        {408, true, true, 8, 75},  {439, true, true, 8, 75},  {440, true, true, 12, 75},
        {503, true, true, 12, 75}, {504, true, true, 20, 75}, {600, true, true, 20, 75},
    };
    for (const Case& c : cases) {
        const Bytes reply = profile_reply(c.size);
        const auto p = KeldProfile::FromReply(reply);
        ASSERT_EQ(p.has_value(), c.parsed) << c.size;
        if (!p) continue;
        EXPECT_EQ(p->has_mode_list, c.mode_list) << c.size;
        int entries = 0;
        for (const KeldModeEntry& entry : p->mode_list) entries += entry.mode_code != 0;
        EXPECT_EQ(entries, c.entries) << c.size;
        EXPECT_EQ(p->rate, c.rate) << c.size << ": a rate position becomes Hz with a mode list";
        EXPECT_EQ(p->mode_code, c.mode_list ? mode(1024, 768, k16) : 0u);
    }
    const auto p = KeldProfile::FromReply(profile_reply(340)).value();
    EXPECT_EQ(p.index, 0);
    EXPECT_TRUE(p.auto_detect);
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.server_address, inet_addr("10.99.0.1"));
    EXPECT_EQ(p.Name, "Office");
    EXPECT_EQ(p.UserName, "anna");
    EXPECT_EQ(p.autologon, 0);
    EXPECT_EQ(p.Domain, "CORP");
    EXPECT_EQ(p.builtin_mode, 6);
    EXPECT_EQ(p.desktop, 0);
    EXPECT_EQ(p.Program, "xterm");
    EXPECT_EQ(p.Folder, "/home/anna");
}

// The name takes bytes 48 to 95 and the user name starts at 96. Without a NUL, a reader that did
// not stop at the field's end would append "anna" to the name.
TEST(ProfileFromReply, TextFillingItsWholeFieldStopsAtTheField) {
    Bytes reply = profile_reply(340);
    std::fill(reply.begin() + 48, reply.begin() + 96, 'n');  // no NUL in the name
    const auto p = KeldProfile::FromReply(reply).value();
    EXPECT_EQ(p.Name, QString(48, 'n'));
    EXPECT_EQ(p.UserName, "anna");
}

// The request as the device reads it, from the published offsets.
Bytes expected_set_request(std::size_t size, std::uint16_t sequence, const KeldIdentityWords& id) {
    // The longer form goes with a mode list. It differs from the basic form in the argument, the
    // built-in mode, which becomes 0, the rate, and the mode code at byte 340.
    const bool modes = size == 408;
    Bytes b = keld_golden::request({.type = 4,
                                    .sequence = sequence,
                                    .length = static_cast<std::uint32_t>(size),
                                    .id1 = id.word1,
                                    .id2 = id.word2,
                                    .argument = modes ? 0x17u : 7u,
                                    .index = 2});
    keld_golden::put32(b, 40, 1);
    keld_golden::put32(b, 44, inet_addr("10.99.0.7"));
    keld_golden::put_text(b, 48, std::string(47, 'N'));
    // Texts are sent as Latin-1: e acute becomes the single byte E9, and the euro sign, which
    // Latin-1 lacks, becomes '?'.
    keld_golden::put_text(b, 96, "b\xe9rbel?");
    b[128] = 1;
    keld_golden::put_text(b, 129, "DOMAIN");
    keld_golden::put16(b, 160, modes ? 0 : 6);
    keld_golden::put16(b, 162, modes ? 72 : 75);
    keld_golden::put32(b, 164, 1);
    keld_golden::put32(b, 168, 0xFFFFFFFF);
    keld_golden::put_text(b, 176, "/usr/bin/xterm");
    keld_golden::put_text(b, 240, "/tmp");
    if (modes) keld_golden::put32(b, 340, mode(800, 600, k8));
    return b;
}

// Reads the sequence number low byte first: 34 12 gives 0x1234. The tests take it from the built
// request because the counter's value depends on the requests built before.
std::uint16_t sequence_of(const KeldDatagram& d) { return static_cast<std::uint16_t>(d.at(18) | d.at(19) << 8); }

// Compares whole datagrams, so a stray byte anywhere fails, including any trace of the password
// set below.
TEST(ProfileSetRequest, BytesOfBothFormsFromThePublishedOffsets) {
    Bytes info = keld_golden::info_reply(292, 1);
    auto* device = new KeldDev(std::span<const std::uint8_t, kKeldInfoReplySize>(info.data(), 292), nullptr);
    const KeldIdentityWords id = device->GetIdentity();

    KeldProfile p = profile_with_modes();
    p.index = 2;
    p.enabled = true;
    p.server_address = inet_addr("10.99.0.7");
    p.Name = QString(60, 'N');  // cut to 47 and the NUL
    p.UserName = QString::fromUtf8("b\u00e9rbel\u20ac");
    p.password = "never sent";
    p.autologon = 1;
    p.Domain = "DOMAIN";
    p.builtin_mode = 6;
    p.rate = 75;
    p.desktop = 0;
    p.Program = "/usr/bin/xterm";
    p.Folder = "/tmp";
    // The entries stay filled in while the flag is off, which shows that the flag alone chooses
    // the form.
    p.has_mode_list = false;

    KeldDatagram basic;
    ASSERT_TRUE(p.BuildSetRequest(*device, basic));
    EXPECT_EQ(basic, expected_set_request(340, sequence_of(basic), id));

    p.has_mode_list = true;
    p.SetVideoModeRate(2, 1);  // 800 x 600 x 8 at its second rate, 72 Hz
    KeldDatagram with_modes;
    ASSERT_TRUE(p.BuildSetRequest(*device, with_modes));
    EXPECT_EQ(with_modes, expected_set_request(408, sequence_of(with_modes), id));
    // The cast makes the expected value wrap from 65535 to 0; without it the sum would be an int
    // of 65536.
    EXPECT_EQ(sequence_of(with_modes), static_cast<std::uint16_t>(sequence_of(basic) + 1)) << "one per-process counter";
    device->Release();
}

// The three things left out of the comparison can change without making two profiles differ, but
// the flag that says whether there is a mode list does count.
TEST(ProfileCompare, ListModeRatePositionAndModeListAreNotCompared) {
    const KeldProfile base = profile_with_modes();
    struct Change {
        const char* what;
        void (*apply)(KeldProfile&);
        bool differs;
    };
    const Change changes[] = {
        {"list mode", [](KeldProfile& p) { p.list_mode = 7; }, false},
        {"rate position", [](KeldProfile& p) { p.rate_position = 3; }, false},
        {"mode list", [](KeldProfile& p) { p.mode_list[5].mode_code = 1; }, false},
        {"auto-detect", [](KeldProfile& p) { p.auto_detect = !p.auto_detect; }, true},
        {"desktop", [](KeldProfile& p) { p.desktop = 0; }, true},
        {"enabled", [](KeldProfile& p) { p.enabled = !p.enabled; }, true},
        {"autologon", [](KeldProfile& p) { p.autologon = 1; }, true},
        {"folder", [](KeldProfile& p) { p.Folder = "f"; }, true},
        {"index", [](KeldProfile& p) { p.index = 2; }, true},
        {"server", [](KeldProfile& p) { p.server_address = 1; }, true},
        {"name", [](KeldProfile& p) { p.Name = "n"; }, true},
        {"program", [](KeldProfile& p) { p.Program = "p"; }, true},
        {"password", [](KeldProfile& p) { p.password = "pw"; }, true},
        {"rate", [](KeldProfile& p) { p.rate = 85; }, true},
        {"user", [](KeldProfile& p) { p.UserName = "u"; }, true},
        {"built-in mode", [](KeldProfile& p) { p.builtin_mode = 1; }, true},
        {"domain", [](KeldProfile& p) { p.Domain = "d"; }, true},
        {"has mode list", [](KeldProfile& p) { p.has_mode_list = false; }, true},
        {"mode code", [](KeldProfile& p) { p.mode_code = 1; }, true},
    };
    for (const Change& c : changes) {
        // A fresh copy for each row, so just one field differs from the base. The new values must
        // not equal the base's own, which has index 1 and a rate of 60.
        KeldProfile changed = base;
        c.apply(changed);
        EXPECT_EQ(changed != base, c.differs) << c.what;
    }
}

// The first table shows a disabled slot with a fixed server; then the flags are turned over, and
// the same column ids must give the other texts. With auto-detection on, the server column no
// longer shows the address.
TEST(ProfileColumns, TextsOfEveryColumn) {
    KeldProfile p = profile_with_modes();
    p.UserName = "anna";
    p.Program = "xterm";
    p.Folder = "/home";
    p.server_address = inet_addr("10.0.0.9");
    p.rate = 75;
    struct Row {
        int id;
        const char* text;
    };
    const Row rows[] = {
        {0x10000010, "TS Connection#1"},
        {0x10000020, "Disabled"},
        {0x10000030, "10.0.0.9"},
        {0x10000040, ""},
        {0x10000050, "anna"},
        {0x10000060, "Disabled"},
        {0x10000070, ""},
        {0x10000080, "Desktop"},
        {0x10000090, "xterm"},
        {0x100000A0, "/home"},
        {0x100000B0, "1024 x 768 x 24 bit color, 75Hz"},
        {0x100000C0, ""},
    };
    for (const Row& r : rows) {
        // Filled beforehand so that a column with an empty text must clear the string, not just
        // leave it.
        QString text = "stale";
        ASSERT_TRUE(p.ColumnText(r.id, text)) << std::hex << r.id;
        EXPECT_EQ(text, QString(r.text)) << std::hex << r.id;
    }
    p.auto_detect = true;
    p.enabled = true;
    p.autologon = 1;
    p.desktop = 0;
    QString text;
    for (const auto& [id, expected] : {std::pair{0x10000030, "Auto-Detect"}, std::pair{0x10000020, "Enabled"},
                                       std::pair{0x10000060, "Enabled"}, std::pair{0x10000080, "Program"}}) {
        ASSERT_TRUE(p.ColumnText(id, text));
        EXPECT_EQ(text, QString(expected));
    }
    // One id past the last column and one between two columns: both are refused.
    EXPECT_FALSE(p.ColumnText(0x100000D0, text));
    EXPECT_FALSE(p.ColumnText(0x10000011, text));
}

// The comparison operator skips the list mode, the rate position and the mode list, so these are
// checked one by one after it.
TEST(ProfileStore, EveryFieldSurvivesAFile) {
    KeldProfile written = profile_with_modes();
    written.index = 2;
    written.list_mode = 1;
    written.rate_position = 2;
    written.rate = 75;
    written.server_address = inet_addr("10.1.2.3");
    written.enabled = true;
    written.autologon = 1;
    written.desktop = 0;
    written.UserName = QString::fromUtf8("J\u00fcrgen");
    written.Program = "prog";
    written.Folder = "dir";
    written.Domain = "dom";
    written.password = QString::fromUtf8("s3cr\u00e9t");
    KeldProfile read;
    const std::string file = store_and_read(written, read);
    EXPECT_FALSE(read != written);
    EXPECT_EQ(read.list_mode, written.list_mode);
    EXPECT_EQ(read.rate_position, written.rate_position);
    EXPECT_EQ(read.mode_list[1].mode_code, written.mode_list[1].mode_code);
    EXPECT_EQ(0, std::memcmp(read.mode_list.data(), written.mode_list.data(), sizeof read.mode_list));
    // Searches only the ASCII start of the password, which looks the same in Latin-1 and UTF-8.
    EXPECT_EQ(file.find("s3cr"), std::string::npos) << "the password is stored enciphered";
}

// Covers both ends of the stored range, 1 and 31, and the lengths just outside. When nothing is
// stored, reading leaves the password the profile had, so an empty password in the file's source
// does not clear an older one.
TEST(ProfileStore, PasswordOfOneToThirtyOneBytesIsStoredLongerOnesAreNot) {
    struct Case {
        int length;
        bool stored;
    };
    for (const Case c : {Case{1, true}, Case{31, true}, Case{32, false}, Case{0, false}}) {
        KeldProfile written;
        written.password = QString(c.length, 'p');
        KeldProfile read;
        read.password = "before";
        const std::string file = store_and_read(written, read);
        EXPECT_EQ(file.find("<ReserveId>") != std::string::npos, c.stored) << c.length;
        EXPECT_EQ(read.password, c.stored ? written.password : QString("before")) << c.length;
    }
}

// Key and IV are the same for each save, so equal blocks would come out equal. Only the random
// filler behind the text can make the four results differ; the set drops duplicates, and its size
// of 4 proves that no two matched.
TEST(ProfileStore, SamePasswordSavedTwiceGivesDifferentBlocks) {
    KeldProfile written;
    written.password = "same";
    KeldProfile ignored;
    std::set<std::string> blocks;
    for (int i = 0; i < 4; ++i) {
        const std::string file = store_and_read(written, ignored);
        const auto from = file.find("<ReserveId>");
        ASSERT_NE(from, std::string::npos);
        // Keeps just the element with the enciphered password, so a difference elsewhere in the
        // file cannot pass for one here.
        blocks.insert(file.substr(from, file.find("</ReserveId>") - from));
    }
    EXPECT_EQ(blocks.size(), 4u) << "the filler after the NUL comes from the OS random source";
}

TEST(ProfileStore, HandWrittenValuesOfOtherSizes) {
    // "Data" of one and a half words: only the index is replaced; any nonzero
    // word is true; a "ReserveId" of 33 bytes leaves the password.
    KeldProfile read;
    // The defaults of slot 1 and a known password are set first, so that whatever the short data
    // does not replace can be recognised afterwards.
    read.SetDefaults(1);
    read.password = "kept";
    read_from_text(
        "<Root><Name>n</Name><ReserveId>" + std::string(44, 'A') + "</ReserveId><Data>AgAAAAAA</Data></Root>", read);
    EXPECT_EQ(read.index, 2);
    EXPECT_EQ(read.password, "kept");
    EXPECT_EQ(read.rate, 60);
    EXPECT_EQ(read.desktop, 1);

    const std::string words = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAUAAAAHAAAAAAAAAAAAAAAIAAAA";
    // Starts from a profile that is not enabled, so a true `enabled` must come from the stored
    // words.
    KeldProfile flags;
    read_from_text("<Root><Data>" + words + "</Data></Root>", flags);
    EXPECT_TRUE(flags.enabled);
    EXPECT_TRUE(flags.auto_detect);
    EXPECT_TRUE(flags.has_mode_list);
}

}  // namespace
