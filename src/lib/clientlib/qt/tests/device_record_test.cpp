// The device record: parsing a device's information, the column texts of
// the console's lists and the stored form.
#include "clientlib/qt/device_record.h"

#include "clientlib/qt/stored_field_cipher.h"
#include "device_info.h"
#include "stored_round_trip.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

using device_info::Bytes;
using device_info::make;
using device_info::set_text;
using keld_golden::put32;

// Stands in for the Locator as the source of boot server names. It knows one address and answers
// with an empty name for others, so "bootsrv" in a result proves that the record asked with the
// address its information carries.
class FakeBootServers : public IBootServerNames {
public:
    QString BootServerName(std::uint32_t address) override {
        return address == inet_addr("10.99.0.1") ? QString("bootsrv") : QString();
    }
};

// Leading digits win, even when letters follow them: "1234abc x" gives 1234. Without them the
// second word is read, and extra blanks before it don't count. The result is empty when there is
// no number to take, which differs from 0: "SN x" has a second word without digits and gives 0,
// while "SN1234" has no second word and gives nothing.
TEST(SerialNumberOfText, LeadingDigitsAsTheDaemonReadsThemElseTheSecondWord) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> serial;
    };
    // The ten-digit limit and the 32-bit limit are separate. "12345678901" is cut to its first ten
    // digits, 1234567890, which fits; "4294967296" has just ten digits but is one more than 32
    // bits hold, so it gives no number.
    const Case cases[] = {
        {"SN 1234", 1234},
        {"1234 x", 1234},
        {"1234", 1234},  // one word: the daemon's number
        {"1234abc", 1234},
        {"1234abc x", 1234},
        {"SN  77", 77},
        {"SN 12x", 12},
        {"SN x", 0},
        {"SN1234", std::nullopt},  // one word without a leading digit
        {"", std::nullopt},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},  // above 32 bits: kept as it was
        {"12345678901", 1234567890},   // at most ten digits
    };
    for (const Case& c : cases) EXPECT_EQ(serial_number_of_text(c.text), c.serial) << c.text;
}

// Each case changes one aspect of a good reply, and the checks after the edit cover the fields it
// must not disturb as well. The name counts only when the words at 180 and 288 are both set and
// the text isn't blank; otherwise the name is built from the model and the MAC, as in "300
// 001B2C3D4E5F".
TEST(DeviceRecordParse, InformationFieldsAndName) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*edit)(Bytes&);
        const char* name;
        std::uint32_t serial;
        int auto_connect;
    };
    const Case cases[] = {
        {"as sent", [](Bytes&) {}, "lobby", 12345, 0},
        {"name trimmed", [](Bytes& b) { set_text(b, 225, 63, "  hall 2 "); }, "hall 2", 12345, 0},
        {"name filling its field", [](Bytes& b) { set_text(b, 225, 63, std::string(63, 'n')); },
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", 12345, 0},
        {"no markers", [](Bytes& b) { put32(b, 180, 0), put32(b, 288, 0); }, "300 001B2C3D4E5F", 12345, 0},
        {"one marker", [](Bytes& b) { put32(b, 288, 0); }, "300 001B2C3D4E5F", 12345, 0},
        {"empty name", [](Bytes& b) { set_text(b, 225, 63, "   "); }, "300 001B2C3D4E5F", 12345, 0},
        {"serial SN 1234", [](Bytes& b) { set_text(b, 112, 32, "SN 1234"); }, "lobby", 1234, 0},
        {"serial 1234 x", [](Bytes& b) { set_text(b, 112, 32, "1234 x"); }, "lobby", 1234, 0},
        {"serial 1234", [](Bytes& b) { set_text(b, 112, 32, "1234"); }, "lobby", 1234, 0},
        {"serial 1234abc", [](Bytes& b) { set_text(b, 112, 32, "1234abc"); }, "lobby", 1234, 0},
        {"serial filling its field", [](Bytes& b) { set_text(b, 112, 32, std::string(32, '1')); }, "lobby", 1111111111,
         0},
        {"build above 6600",
         [](Bytes& b) {
             // The auto-connect index at 176 is taken only from builds above 6600. This case and
             // the next sit on both sides of that limit: 6601 yields the 2, while 6600 leaves the
             // index at 0.
             put32(b, 24, 6601);
             put32(b, 176, 2);
         },
         "lobby", 12345, 2},
        {"build 6600",
         [](Bytes& b) {
             put32(b, 24, 6600);
             put32(b, 176, 2);
         },
         "lobby", 12345, 0},
        {"index above 2 refused",
         [](Bytes& b) {
             put32(b, 24, 6601);
             // Read as a signed number this would be -1 and pass a check for "not above 2", so the
             // case shows that the range check also stops values with the top bit set.
             put32(b, 176, 0xFFFFFFFF);
         },
         "lobby", 12345, 0},
    };
    for (const Case& c : cases) {
        // A fresh reply for each case keeps one edit from leaking into the next.
        Bytes info = device_info::reply();
        c.edit(info);
        const auto record = make(info);
        EXPECT_EQ(record->GetName(), QString(c.name)) << c.what;
        EXPECT_EQ(record->GetSerialNumber(), c.serial) << c.what;
        EXPECT_EQ(record->GetAutoConnect(), c.auto_connect) << c.what;
        EXPECT_EQ(record->GetMacText(), "001B2C3D4E5F") << c.what;
        EXPECT_EQ(record->GetAddressText(), "10.99.0.10") << c.what;
        EXPECT_EQ(record->GetStateText(), "Keld Client") << c.what;
        // The first four MAC bytes, 00 1B 2C 3D, are read with the lowest byte first, which makes
        // 0x3D2C1B00.
        EXPECT_EQ(record->GetIdentity().word1, 0x3D2C1B00u) << c.what;
        EXPECT_TRUE(record->IsLive()) << c.what;
    }
}

// The fallbacks for a missing name apply only while the record has none. Here the second reply
// lacks a name marker, and its serial text "P610" is one word without a leading digit and so
// yields no number; both earlier values must stay, or a device would lose its name in the console
// after such a reply.
TEST(DeviceRecordParse, LaterInformationWithoutNameOrSerialKeepsThem) {
    const auto record = make(device_info::reply());
    Bytes later = device_info::reply();
    put32(later, 180, 0);
    set_text(later, 112, 32, "P610");
    record->SetInfo(device_info::span_of(later));
    EXPECT_EQ(record->GetName(), "lobby");
    EXPECT_EQ(record->GetSerialNumber(), 12345u);
}

// The name is looked up by the server address at offset 52. Without a source of names, or with
// address 0, the result is an empty text and not an error.
TEST(DeviceRecordParse, ServerNameComesFromTheLocatorForTheBoundServer) {
    FakeBootServers servers;
    Bytes info = device_info::reply();
    put32(info, 52, inet_addr("10.99.0.1"));
    EXPECT_EQ(make(info, &servers)->GetServerName(), "bootsrv");
    EXPECT_EQ(make(info)->GetServerName(), "") << "no locator";
    put32(info, 52, 0);
    EXPECT_EQ(make(info, &servers)->GetServerName(), "");
}

// Enciphered text is turned back for models 300 and 430. Model 120 gets the same enciphered bytes,
// but its password must not come out as "setup42", because the flag alone doesn't start
// deciphering. The last case has a plain password on model 300, which must pass through untouched.
TEST(DeviceRecordPassword, FlagTwoDeciphersOnlyForTheEncipheringModels) {
    struct Case {
        std::uint32_t model;
        bool enciphered;
        bool plain_after;
    };
    for (const Case c :
         {Case{300, true, true}, Case{430, true, true}, Case{120, true, false}, Case{300, false, true}}) {
        Bytes info = device_info::reply();
        put32(info, 12, c.model);
        if (c.enciphered) {
            device_info::encipher_password(info, "setup42");
        } else {
            set_text(info, 92, 16, "setup42");
        }
        EXPECT_EQ(make(info)->GetPassword() == "setup42", c.plain_after) << c.model << " " << c.enciphered;
    }
}

// A password of sixteen characters fills the field and has no end mark, so the length of the field
// must bound the read. The 0xFF case is written as two joined literals because the letters after
// it are hex digits too and would otherwise become part of the escape.
TEST(DeviceRecordPassword, EndsAtNulFfOrFullStop) {
    struct Case {
        std::string field;
        const char* password;
    };
    const Case cases[] = {
        {"abc.............", "abc"},
        {"abcdefghijklmnop", "abcdefghijklmnop"},
        {"ab\xff"
         "cdefghijklmnop",
         "ab"},
        {"", ""},
    };
    for (const Case& c : cases) {
        Bytes info = device_info::reply();
        set_text(info, 92, 16, c.field);
        EXPECT_EQ(make(info)->GetPassword(), QString(c.password)) << c.field;
    }
}

// The file holds the password already deciphered but keeps the flag byte at 192 as it was. Reading
// must therefore not act on the flag: a second pass over plain text would turn "setup42" into
// garbage.
TEST(DeviceRecordPassword, StoredRecordIsNotDecipheredAgain) {
    Bytes info = device_info::reply();
    device_info::encipher_password(info, "setup42");
    const auto written = make(info);
    ASSERT_EQ(written->GetPassword(), "setup42");
    KeldDev* read = new KeldDev();
    store_and_read(*written, *read);
    EXPECT_EQ(read->GetPassword(), "setup42") << "flag 2 is still set in the stored information";
    EXPECT_EQ(read->GetInfo()[192], 2);
    // Records are reference counted, so the test gives up its reference here and doesn't delete
    // the object.
    read->Release();
}

// The head number at 196 is 2, which adds "-2" to both the device name and the profile name. The
// version text comes from the build number: 41203 splits into 4, 12 and 3. The schema is shown as
// two hex digits, so 0x0B gives "0B".
TEST(DeviceRecordColumns, TextsOfAZ610Head) {
    Bytes info = device_info::reply();
    put32(info, 12, 430);
    put32(info, 20, 0x0B);
    put32(info, 32, inet_addr("10.99.0.20"));
    put32(info, 36, inet_addr("10.99.0.254"));
    put32(info, 40, 1);
    put32(info, 52, inet_addr("10.99.0.1"));
    // The text ends at the 0xFF byte and loses its trailing blanks, so the column shows "boot
    // server".
    set_text(info, 56, 32, "boot server  \xffgarbage");
    put32(info, 88, 1);
    put32(info, 196, 2);
    FakeBootServers servers;
    const auto record = make(info, &servers);
    record->SetSession("anna", "s7", 9);
    struct Row {
        int id;
        const char* text;
    };
    // The last three ids address a connection profile: the digits after 0x10 are its number,
    // counted from 1, so 0x10020010 asks for the profile at index 1.
    const Row rows[] = {
        {kColumnDeviceName, "lobby-2"},
        {kColumnUserName, "anna"},
        {kColumnSession, "s7"},
        {kColumnSerialNumber, "12345"},
        {kColumnDeviceState, "Waiting for connection"},
        {kColumnVersion, "4.12.3"},
        {kColumnBuildNumber, "41203"},
        {kColumnSchemaId, "0B"},
        {kColumnDeviceId, "Z610"},
        {kColumnBootServer, "boot server"},
        {kColumnIpAddress, "10.99.0.10"},
        {kColumnIpType, "Dynamic"},
        {kColumnStaticIp, "10.99.0.20"},
        {kColumnGatewayIp, "10.99.0.254"},
        {kColumnMac, "001B2C3D4E5F"},
        {kColumnPassword, "Disabled"},
        {kColumnProfileName, "lobby-2"},
        {kColumnConnectionState, "Disconnected"},
        {kColumnComputerName, "bootsrv"},
        {kColumnServerIpAddress, "10.99.0.1"},
        {0x10010010, "Autodetection"},  // profile number 1: index 0
        {0x10020010, "TS Connection#1"},
        {0x10030020, "Disabled"},
    };
    for (const Row& r : rows) {
        // The text starts with a value that no row expects, so a column that returned true without
        // writing its result would fail.
        QString text = "stale";
        ASSERT_TRUE(record->ColumnText(r.id, text)) << std::hex << r.id;
        EXPECT_EQ(text, QString(r.text)) << std::hex << r.id;
    }
    QString text;
    // Profile numbers 0 and 4 lie just outside the three profiles, and the other ids name no
    // column. These must return false and not fall through to a neighbouring column.
    for (const int unknown : {0x10000010, 0x10040010, 0x0FFFFFFF, 0x10F42400 | 0x10000, 0xA0040, 0}) {
        EXPECT_FALSE(record->ColumnText(unknown, text)) << std::hex << unknown;
    }
}

// This model takes its version from the two 16-bit halves at 16 and 18, with the minor part first
// in memory, so 7 and 3 read as "3.7". It shows its model number as its device id and adds no head
// number to the name.
TEST(DeviceRecordColumns, OlderModelSettingsAndEmptyServer) {
    Bytes info = device_info::reply();
    put32(info, 12, 120);
    keld_golden::put16(info, 16, 7);  // minor
    keld_golden::put16(info, 18, 3);  // major
    const auto record = make(info);
    const std::uint32_t protect = 1;
    const std::uint8_t static_mode = 0;
    // The password and address type columns follow these settings: protection 1 shows "Enabled",
    // and mode 0 shows "Static".
    record->SetPasswordSettings(&protect, nullptr, nullptr);
    record->SetNetworkSettings(&static_mode, nullptr, nullptr);
    struct Row {
        int id;
        const char* text;
    };
    for (const Row& r : {Row{kColumnVersion, "3.7"}, Row{kColumnDeviceId, "120"}, Row{kColumnPassword, "Enabled"},
                         Row{kColumnIpType, "Static"}, Row{kColumnServerIpAddress, ""}, Row{kColumnDeviceName, "lobby"},
                         Row{kColumnComputerName, ""}}) {
        QString text;
        ASSERT_TRUE(record->ColumnText(r.id, text));
        EXPECT_EQ(text, QString(r.text)) << std::hex << r.id;
    }
}

// The live flag comes before the state text: a record that isn't live shows "Power Off" and screen
// state 1 whatever its last window was. A live one gives 3 for the connection window and 2 for the
// other states listed. Blanks around the state text are ignored.
TEST(DeviceRecordColumns, DeviceStateAndScreenState) {
    struct Case {
        const char* state;
        bool live;
        const char* shown;
        int screen;
    };
    const Case cases[] = {
        {"Connection Window", false, "Power Off", 1},
        {"Connection Window", true, "Session started", 3},
        {" Keld Client ", true, "Waiting for connection", 2},
        {"Setup", true, "Device setup in progress", 2},
        {"Edit Connection Profile", true, "Connection profile edition in progress", 2},
        {"Message", true, "Showing error message!", 2},
        {"Keld Info", true, "Showing Device Information", 2},
        {"Info", true, "Showing Device Information", 2},
        {"Booting", true, "Power On", 2},
    };
    for (const Case& c : cases) {
        Bytes info = device_info::reply();
        set_text(info, 144, 32, c.state);
        const auto record = make(info);
        // Parsing marks a record live, so the flag has to be set after make().
        record->SetLive(c.live);
        QString text;
        ASSERT_TRUE(record->ColumnText(kColumnDeviceState, text));
        EXPECT_EQ(text, QString(c.shown)) << c.state;
        EXPECT_EQ(record->GetScreenState(), c.screen) << c.state;
        ASSERT_TRUE(record->ColumnText(kColumnConnectionState, text));
        // The connection column goes by the state text alone. In the first case the record isn't
        // live, yet it still reads "Connected" while the device state column says "Power Off".
        EXPECT_EQ(text == "Connected", QString(c.state) == "Connection Window") << c.state;
    }
}

// The build can't be compared as one number: 20000 is greater than 10300 but counts as old,
// because its middle part is 0. Builds 10300 and 20300, with a middle part of 3, are new-style,
// and just these write a P610 element to the file.
TEST(DeviceRecordStore, VersionDecidesWhetherAP610KeepsItsBlock) {
    struct Case {
        std::uint32_t build;
        const char* version;
        bool new_style;
    };
    const Case cases[] = {
        {10203, "1.2.3", false}, {10300, "1.3.0", true}, {20300, "2.3.0", true}, {20000, "2.0.0", false}};
    for (const Case& c : cases) {
        Bytes info = device_info::reply();
        put32(info, 24, c.build);
        const auto record = make(info);
        QString version;
        ASSERT_TRUE(record->ColumnText(kColumnVersion, version));
        EXPECT_EQ(version, QString(c.version));
        EXPECT_EQ(record->IsNewStyleP610(), c.new_style) << c.build;
        KeldDev* read = new KeldDev();
        const std::string file = store_and_read(*record, *read);
        EXPECT_EQ(file.find("<P610>") != std::string::npos, c.new_style) << c.build;
        read->Release();
    }
}

struct ModelCase {
    const char* what;
    std::uint32_t model;
    std::uint32_t build;
    // How many profiles, from index 0 on, are expected back from the file; those after them must
    // come back as defaults.
    int stored_profiles;
};

// Found by the test library through the argument's type, so failures show the case's name and not
// its raw bytes.
void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.what; }

class DeviceRecordRoundTrip : public testing::TestWithParam<ModelCase> {};

// The record is given both blocks, server groups and profiles whatever its model is. The checks
// then expect back what that model stores and the empty or default value for the rest, so data
// written for the wrong model is noticed too.
TEST_P(DeviceRecordRoundTrip, EveryFieldSurvivesAFile) {
    const ModelCase& m = GetParam();
    Bytes info = device_info::reply();
    put32(info, 12, m.model);
    put32(info, 24, m.build);
    put32(info, 176, 1);
    // Sixteen characters fill the password field completely, which tests a stored password without
    // an end mark.
    device_info::encipher_password(info, "pw16charslong!!!");
    const auto written = make(info);

    std::array<std::uint8_t, kP610BlockSize> p610{};
    // The two blocks get different byte patterns, so a shifted, swapped or shortened block doesn't
    // compare equal.
    for (std::size_t i = 0; i < p610.size(); ++i) p610[i] = static_cast<std::uint8_t>(i * 7);
    written->SetP610Block(p610, 2);
    std::array<std::uint8_t, kZ610BlockSize> z610{};
    for (std::size_t i = 0; i < z610.size(); ++i) z610[i] = static_cast<std::uint8_t>(i * 13 + 1);
    written->SetZ610Block(z610);
    KeldSrvGroup group;
    group.groupName = "floor 1";
    group.serverNames = QStringList{"ts1", "ts2"};
    // The empty second group must survive as an entry of its own; a reader that skips empty groups
    // would return one group and not two.
    written->SetServerGroups({group, KeldSrvGroup()});
    KeldProfile profile;
    profile.SetDefaults(0);
    profile.UserName = "kiosk";
    profile.password = "logon";
    profile.autologon = 1;
    written->SetProfile(profile);
    // SetProfile() is given no index, so the profile itself carries the one it got from
    // SetDefaults(). Index 1 is left alone, which puts an untouched profile between two changed
    // ones.
    profile.SetDefaults(2);
    profile.Program = "app";
    written->SetProfile(profile);
    // The information carried index 1 at offset 176, so reading back 2 shows that the later choice
    // wins over the device's own value.
    ASSERT_TRUE(written->SetAutoConnect(2));

    KeldDev* read = new KeldDev();
    store_and_read(*written, *read);
    EXPECT_EQ(read->GetInfo(), written->GetInfo());
    EXPECT_EQ(read->GetPassword(), written->GetPassword());
    // Model 120 keeps the enciphered bytes as its password, so for it the test can only ask that
    // both records agree.
    if (m.model == 300 || m.model == 430) {
        EXPECT_EQ(read->GetPassword(), "pw16charslong!!!");
    }
    for (int column : {kColumnDeviceName, kColumnSerialNumber, kColumnVersion, kColumnMac, kColumnIpAddress,
                       kColumnBootServer, kColumnStaticIp}) {
        QString a, b;
        EXPECT_TRUE(read->ColumnText(column, a));
        EXPECT_TRUE(written->ColumnText(column, b));
        EXPECT_EQ(a, b) << std::hex << column;
    }
    EXPECT_EQ(read->GetIdentity().word1, written->GetIdentity().word1);
    EXPECT_EQ(read->GetIdentity().word2, written->GetIdentity().word2);
    EXPECT_EQ(read->GetDeviceKey(), written->GetDeviceKey());
    // Being live is not stored: the written record was live after parsing, but a record read from
    // a file has not been heard from yet.
    EXPECT_FALSE(read->IsLive());
    EXPECT_EQ(read->GetAutoConnect(), 2);

    std::uint32_t form = 0;
    // Of the four cases only the new-style P610 keeps this block. The others must report form 0,
    // not the 2 that was set.
    const bool has_p610 = m.model == 300 && m.build == 10300;
    EXPECT_EQ(read->GetP610Block(form) == p610, has_p610);
    EXPECT_EQ(form, has_p610 ? 2u : 0u);
    EXPECT_EQ(read->GetZ610Block() == z610, m.model == 430);
    const bool groups = m.model == 300 || m.model == 430;
    EXPECT_EQ(read->ServerGroupsKnown(), groups);
    EXPECT_EQ(read->GetServerGroups(), groups ? QList<KeldSrvGroup>({group, KeldSrvGroup()}) : QList<KeldSrvGroup>());

    for (int i = 0; i < 3; ++i) {
        KeldProfile* a = nullptr;
        KeldProfile* b = nullptr;
        ASSERT_TRUE(read->GetProfile(i, a));
        ASSERT_TRUE(written->GetProfile(i, b));
        KeldProfile defaults;
        defaults.SetDefaults(i);
        // On a model that stores one profile, index 0 must match what was written, while index 2
        // must be back at its defaults although "app" was set there.
        EXPECT_FALSE(*a != (i < m.stored_profiles ? *b : defaults)) << m.what << " profile " << i;
    }
    read->Release();
}

INSTANTIATE_TEST_SUITE_P(Models, DeviceRecordRoundTrip,
                         testing::Values(ModelCase{"new-style P610", 300, 10300, 1},
                                         ModelCase{"older P610", 300, 10203, 1}, ModelCase{"Z610", 430, 41203, 1},
                                         ModelCase{"older model", 120, 41203, 3}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, which
                             // rules out the descriptions with their blanks and hyphens. The build
                             // is needed because model 300 occurs twice.
                             return std::to_string(info.param.model) + "_" + std::to_string(info.param.build);
                         });

// An "Info" value of another size than the stored form's: its whole blocks
// up to 304 bytes are deciphered, the rest of the information is zero.
TEST(DeviceRecordStore, InfoOfAnotherSizeKeepsWholeBlocksOnly) {
    Bytes stored = device_info::reply();
    // The cipher works on blocks of 16 bytes, so the 292 bytes of the reply are padded with zeros
    // to 304, which is 19 blocks.
    stored.resize(304, 0);
    ASSERT_TRUE(aes_encrypt_blob(stored.data(), stored.data(), stored.size()));
    struct Case {
        std::size_t size;
        std::size_t plain;
    };
    // With 200 bytes, 12 whole blocks give 192 plain bytes and the last 8 are dropped. With 15
    // there is no whole block, so nothing is kept. With 320 the bytes beyond 304 are ignored and
    // the reply's 292 are all there.
    for (const Case c : {Case{200, 192}, Case{15, 0}, Case{320, 292}, Case{304, 292}}) {
        Bytes value(stored);
        value.resize(c.size, 0xAB);
        const QByteArray base64 =
            QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<int>(value.size())).toBase64();
        KeldDev* read = new KeldDev();
        read_from_text("<Root><Info>" + base64.toStdString() + "</Info></Root>", *read);
        const auto info = read->GetInfo();
        const Bytes expected = device_info::reply();
        for (std::size_t i = 0; i < kKeldInfoReplySize; ++i) {
            // Bytes past the deciphered part must be zero; leftover enciphered bytes there would
            // be parsed as fields.
            ASSERT_EQ(info[i], i < c.plain ? expected[i] : 0) << c.size << " at " << i;
        }
        read->Release();
    }
}

// Without information the name falls back to model 0 and a MAC of zeros. The auto-connect index is
// still read from its own element, so it doesn't depend on the information being there.
TEST(DeviceRecordStore, RecordWithoutInfoIsModelZero) {
    KeldDev* read = new KeldDev();
    read_from_text("<Root><P410P420><AutoConnect>1</AutoConnect></P410P420></Root>", *read);
    EXPECT_EQ(read->GetName(), "0 000000000000");
    EXPECT_EQ(read->GetAutoConnect(), 1);
    EXPECT_EQ(read->GetSerialNumber(), 0u);
    read->Release();
}

}  // namespace
