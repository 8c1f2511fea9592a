// The P610 and Z610 settings blocks as pure codecs: what a form writes,
// what it reads, which bytes it never touches, and which bytes each
// parameter group of a stored profile carries. Offsets are written out from
// the published layouts, not taken from the code under test.
#include "clientlib/keld_cursor.h"
#include "clientlib/qt/profile_text.h"
#include "console/settings_blocks/p610_settings_block.h"
#include "console/settings_blocks/z610_settings_block.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Word(const Bytes& b, std::size_t at) { return KeldReader(b).seek(at).u32(); }
std::string Text(const Bytes& b, std::size_t at) { return KeldReader(b).seek(at).text(128); }

// Every byte a different-looking value; words read as big numbers.
Bytes Patterned(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(0x41 + (i * 7) % 26);
    return b;
}

// The form as a dialog fills it from what it loaded; no sleep item, mode
// row or update method is current unless the test says so.
SettingsForm FormOf(const LoadedSettings& loaded) {
    SettingsForm form;
    form.connection = loaded.connection;
    form.stations = loaded.stations;
    form.password_required = loaded.password_required;
    form.setup_password = loaded.setup_password;
    form.auto_update = loaded.auto_update;
    form.ftp_url = loaded.ftp_url;
    form.ftp_user = loaded.ftp_user;
    form.ftp_password = loaded.ftp_password;
    return form;
}

struct Range {
    std::size_t at;
    std::size_t width;
};

void ExpectUnchanged(const Bytes& before, const Bytes& after, std::initializer_list<Range> ranges) {
    for (const Range& r : ranges)
        for (std::size_t i = r.at; i < r.at + r.width; ++i) ASSERT_EQ(after[i], before[i]) << "byte " << i;
}

TEST(P610Block, WritingTheLoadedFormKeepsEveryReservedByte) {
    const Bytes device = Patterned(kP610BlockV2Size);
    Bytes block = device;
    write_p610_settings(block, FormOf(read_p610_settings(block)));
    write_network_words(block, p610_layout(), {});
    write_p610_broker(block, *read_p610_broker(block));
    ExpectUnchanged(
        device, block,
        {{144, 132}, {548, 4}, {948, 140}, {1216, 256}, {1604, 4}, {1612, 16}, {1764, 128}, {1916, 152}, {2068, 384}});
}

TEST(Z610Block, WritingTheLoadedFormKeepsEveryReservedByte) {
    const Bytes device = Patterned(kZ610SettingsBlockSize);
    Bytes block = device;
    write_z610_settings(block, FormOf(read_z610_settings(block)));
    write_network_words(block, z610_layout(), {});
    ExpectUnchanged(device, block,
                    {{432, 132},
                     {564 + 272, 4},
                     {564 + 672, 272},
                     {1508 + 272, 4},
                     {1508 + 672, 272},
                     {2452 + 272, 4},
                     {3124, 140},
                     {3392, 256},
                     {3780, 4},
                     {3788, 16},
                     {3940, 128},
                     {4092, 152}});
}

TEST(Z610Block, EveryStationGetsStationOnesConnectionRecordAndTheChosenMode) {
    Bytes block = Patterned(kZ610SettingsBlockSize);
    SettingsForm form = FormOf(read_z610_settings(block));
    form.connection = {true, "Office", true, false, true};
    form.stations[1].user = "  second  ";
    form.stations[2].folder = " /opt/app ";
    form.video_row = 2;
    form.video_text = "1024 x 768 x 16 bit color";
    write_z610_settings(block, form);

    const Bytes record1(block.begin(), block.begin() + 144);
    EXPECT_EQ(Bytes(block.begin() + 144, block.begin() + 288), record1);
    EXPECT_EQ(Bytes(block.begin() + 288, block.begin() + 432), record1);
    EXPECT_EQ(Text(block, 4), "Office");
    for (std::size_t b : {564u, 1508u, 2452u}) {
        EXPECT_EQ(Word(block, b + 260), 2u) << b;
        EXPECT_EQ(Word(block, b + 264), 60u) << b;
        EXPECT_EQ(Word(block, b + 660), 1024u) << b;
        EXPECT_EQ(Word(block, b + 664), 768u) << b;
        EXPECT_EQ(Word(block, b + 668), 16u) << b;
    }
    EXPECT_EQ(Text(block, 1508), "second");
    EXPECT_EQ(Text(block, 2452 + 532), "/opt/app");
    // Station 3's depth word is its last field: 3120-3123.
    EXPECT_EQ(Word(block, 3120), 16u);
}

TEST(Z610Block, WithoutAModeRowTheRefreshRateIsStill60) {
    Bytes block = Patterned(kZ610SettingsBlockSize);
    const Bytes before = block;
    write_z610_settings(block, FormOf(read_z610_settings(block)));
    for (std::size_t b : {564u, 1508u, 2452u}) {
        EXPECT_EQ(Word(block, b + 260), Word(before, b + 260)) << b;
        EXPECT_EQ(Word(block, b + 264), 60u) << b;
    }
}

// One text field through both blocks: what is stored for what is typed.
struct TextCase {
    const char* name;
    QString user;
    QString password;
    std::string stored_user;
    std::string stored_password;
};

TEST(SettingsText, UsersAreTrimmedAndCutPasswordsOnlyCut) {
    const QString long127(127, 'u');
    const TextCase cases[] = {
        {"127 characters whole", long127, long127, std::string(127, 'u'), std::string(127, 'u')},
        {"the 128th cut", long127 + "v", long127 + "w", std::string(127, 'u'), std::string(127, 'u')},
        {"blanks", "  ann  ", "  secret ", "ann", "  secret "},
        {"outside Latin-1", QString::fromUtf8("J\u00f6rg\u20ac"), QString::fromUtf8("p\u2603"), "J\xf6rg?", "p?"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes p610(kP610BlockV1Size, 0xEE);
        StationLogin login;
        login.user = c.user;
        login.password = c.password;
        SettingsForm form;
        form.stations = {login};
        write_p610_settings(p610, form);
        EXPECT_EQ(Text(p610, 276), c.stored_user);
        EXPECT_EQ(Text(p610, 404), c.stored_password);
        EXPECT_EQ(p610[276 + 127], 0);  // always room for the NUL
        EXPECT_EQ(p610[404 + 127], 0);

        Bytes z610(kZ610SettingsBlockSize, 0xEE);
        form.stations = {StationLogin{}, StationLogin{}, login};
        write_z610_settings(z610, form);
        EXPECT_EQ(Text(z610, 2452), c.stored_user);
        EXPECT_EQ(Text(z610, 2452 + 128), c.stored_password);
    }
}

TEST(P610Block, SleepWithoutItemIsZeroAndAnUnknownMethodIsKept) {
    Bytes block = Patterned(kP610BlockV1Size);
    KeldWriter(block).seek(1608).u32(7).seek(1760).u32(8);
    const LoadedSettings loaded = read_p610_settings(block);
    EXPECT_EQ(loaded.sleep_minutes, 7u);
    EXPECT_EQ(loaded.update_method, 8u);
    SettingsForm form = FormOf(loaded);  // no item carries 7, no radio for 8
    write_p610_settings(block, form);
    EXPECT_EQ(Word(block, 1608), 0u);
    EXPECT_EQ(Word(block, 1760), 8u);

    form.sleep_minutes = 30;
    form.update_method = UpdateMethod::kFtpDir;
    write_p610_settings(block, form);
    EXPECT_EQ(Word(block, 1608), 30u);
    EXPECT_EQ(Word(block, 1760), 16u);
}

TEST(P610Block, TheChosenModeRowAndTextGiveTheVideoWords) {
    Bytes block = Patterned(kP610BlockV1Size);
    const Bytes before = block;
    SettingsForm form = FormOf(read_p610_settings(block));
    write_p610_settings(block, form);  // no current row or item: all kept
    for (std::size_t at : {536u, 540u, 936u, 940u, 944u}) EXPECT_EQ(Word(block, at), Word(before, at)) << at;

    form.video_row = 4;
    form.video_text = "1024 x 768 x 16 bit color";
    write_p610_settings(block, form);
    EXPECT_EQ(Word(block, 536), 4u);
    EXPECT_EQ(Word(block, 540), 60u);
    EXPECT_EQ(Word(block, 936), 1024u);
    EXPECT_EQ(Word(block, 940), 768u);
    EXPECT_EQ(Word(block, 944), 16u);
}

TEST(VideoModeText, ParsesTheTwoFormsOfTheModeTexts) {
    struct Case {
        QString text;
        VideoModeWords words;
    };
    const Case cases[] = {
        {"1024 x 768 x 16 bit color", {1024, 768, 16}},
        {"  1280 x 1024 x 24 bit color ", {1280, 1024, 24}},
        {"640 x 480 , 256 colors", {640, 480, 256}},
        {"wide x 480 x deep", {0, 480, 0}},
        {"", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const VideoModeWords w = parse_video_mode_text(c.text);
        EXPECT_EQ(w.width, c.words.width) << c.text.toStdString();
        EXPECT_EQ(w.height, c.words.height) << c.text.toStdString();
        EXPECT_EQ(w.depth, c.words.depth) << c.text.toStdString();
    }
}

TEST(P610Block, AVersionOneBlockNeverTouchesTheVersionTwoArea) {
    Bytes area(kP610BlockV2Size, 0x5A);
    const std::span<std::uint8_t> v1 = std::span(area).first(kP610BlockV1Size);
    SettingsForm form;
    form.stations.resize(1);
    form.connection.autoconnect = true;
    form.connection.autoconnect_target = "G";
    write_p610_settings(v1, form);
    write_network_words(v1, p610_layout(), {.dhcp = true, .netmask = 0x00FFFFFF});
    write_p610_broker(v1, {"VMWARE VIEW", "", 443, false, true});
    EXPECT_FALSE(read_p610_broker(v1));
    for (std::size_t i = kP610BlockV1Size; i < kP610BlockV2Size; ++i) ASSERT_EQ(area[i], 0x5A) << i;
    EXPECT_EQ(Word(area, 1892), 1u);
}

TEST(P610Block, BrokerAndNetworkWordsOfAVersionTwoBlock) {
    Bytes block(kP610BlockV2Size, 0);
    write_p610_broker(block, {"VMWARE VIEW", " broker.example ", port_of_text("443"), true, true});
    EXPECT_EQ(Text(block, 2452), "VMWARE VIEW");
    EXPECT_EQ(Text(block, 2580), " broker.example ");
    EXPECT_EQ(Word(block, 2708), 443u);
    EXPECT_EQ(Word(block, 2712), 1u);
    EXPECT_EQ(Word(block, 2716), 1u);
    EXPECT_EQ(port_of_text("https"), 0u);

    const std::uint8_t mask[] = {0xFF, 0xFF, 0xFF, 0x00};
    KeldWriter(block).seek(1900).bytes(mask);
    EXPECT_EQ(format_ipv4(read_p610_settings(block).netmask), "255.255.255.0");
    write_network_words(block, p610_layout(),
                        {false, *parse_ipv4("10.0.0.5"), *parse_ipv4("255.255.0.0"), *parse_ipv4("10.0.0.1"),
                         *parse_ipv4("10.0.0.2"), *parse_ipv4("10.0.0.3")});
    const std::uint8_t address[] = {10, 0, 0, 5};
    EXPECT_TRUE(std::equal(std::begin(address), std::end(address), block.begin() + 1896));
    EXPECT_EQ(Word(block, 1892), 0u);
    EXPECT_EQ(format_ipv4(Word(block, 1912)), "10.0.0.3");
}

TEST(SettingsFtp, TheJoinedLocationSplitsBackIntoUrlUserAndPassword) {
    struct Case {
        QString url, user, password;
        std::string stored;
    };
    const Case cases[] = {
        {"ftp://host/fw", "ann", "s3cret", "ftp://ann:s3cret@host/fw"},
        {"ftp://host/fw", "ann", "", "ftp://ann@host/fw"},
        {"ftp://host/fw", "", "ignored", "ftp://host/fw"},
    };
    for (const Case& c : cases) {
        Bytes block(kZ610SettingsBlockSize, 0);
        SettingsForm form;
        form.stations.resize(3);
        form.ftp_url = "  " + c.url + " ";
        form.ftp_user = " " + c.user + " ";
        form.ftp_password = c.password;
        write_z610_settings(block, form);
        EXPECT_EQ(Text(block, 3808), c.stored);
        const LoadedSettings loaded = read_z610_settings(block);
        EXPECT_EQ(loaded.ftp_url, c.url);
        EXPECT_EQ(loaded.ftp_user, c.user);
        EXPECT_EQ(loaded.ftp_password, c.user.isEmpty() ? QString() : c.password);
    }
}

TEST(SettingsBlock, OnlyTheWordOneCountsAsAutomaticUpdate) {
    Bytes block(kP610BlockV1Size, 0);
    for (std::uint32_t word : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        KeldWriter(block).seek(1628).u32(word).seek(1600).u32(word);
        const LoadedSettings loaded = read_p610_settings(block);
        EXPECT_EQ(loaded.auto_update, word == 1) << word;
        EXPECT_EQ(loaded.password_required, word != 0) << word;
    }
}

// Each parameter group: the byte ranges a profile carries into the device's
// block, as the published tables list them.
struct GroupCase {
    int group;
    std::vector<Range> from_profile;
};

std::vector<Range> PerStation(std::initializer_list<std::size_t> bases, std::initializer_list<Range> fields) {
    std::vector<Range> ranges;
    for (std::size_t b : bases)
        for (const Range& f : fields) ranges.push_back({b + f.at, f.width});
    return ranges;
}

void ExpectGroupCopy(std::size_t size, const std::vector<Range>& expected,
                     const std::function<void(std::span<std::uint8_t>, std::span<const std::uint8_t>)>& copy) {
    Bytes device(size, 0x11);
    const Bytes profile(size, 0x22);
    copy(device, profile);
    Bytes want(size, 0x11);
    for (const Range& r : expected) std::fill_n(want.begin() + static_cast<std::ptrdiff_t>(r.at), r.width, 0x22);
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(device[i], want[i]) << "byte " << i;
}

TEST(ProfileGroups, EachP610GroupCarriesItsFieldsAndTheBrokerGoesWithVersionTwo) {
    const std::vector<Range> login = {{276, 128}, {404, 128}, {532, 4}, {544, 4}, {552, 128}, {680, 128}, {808, 128}};
    const GroupCase cases[] = {
        {1, {{0, 144}}},
        {2, {}},
        {3, {{536, 4}, {540, 4}, {936, 4}, {940, 4}, {944, 4}}},
        {4, {{1608, 4}}},
        {5, login},
        {6, {{1472, 128}, {1600, 4}}},
        {7, {{1628, 4}, {1632, 128}, {1760, 4}}},
        {8, {}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.group);
        ExpectGroupCopy(kP610BlockV1Size, c.from_profile,
                        [&](auto to, auto from) { copy_p610_profile(to, from, 1, {c.group}); });
        std::vector<Range> v2 = c.from_profile;
        v2.push_back({2452, 268});
        ExpectGroupCopy(kP610BlockV2Size, v2, [&](auto to, auto from) { copy_p610_profile(to, from, 2, {c.group}); });
    }
    ExpectGroupCopy(kP610BlockV2Size, {{0, 144}, {1608, 4}}, [](auto to, auto from) {
        copy_p610_profile(to, from, 1, {1, 4});
    });
}

TEST(ProfileGroups, EachZ610GroupCarriesItsFieldsForEveryStation) {
    const std::initializer_list<std::size_t> stations = {564, 1508, 2452};
    const GroupCase cases[] = {
        {1, {{0, 432}}},
        {2, {}},
        {3, PerStation(stations, {{260, 4}, {264, 4}, {660, 4}, {664, 4}, {668, 4}})},
        {4, {{3784, 4}}},
        {5, PerStation(stations, {{0, 128}, {128, 128}, {256, 4}, {268, 4}, {276, 128}, {404, 128}, {532, 128}})},
        {6, {{3648, 128}, {3776, 4}}},
        {7, {{3804, 4}, {3808, 128}, {3936, 4}}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.group);
        ExpectGroupCopy(kZ610SettingsBlockSize, c.from_profile,
                        [&](auto to, auto from) { copy_field_groups(to, from, z610_layout(), {c.group}); });
    }
}

}  // namespace
