/*
 * Pins the texts and numbers derived from a session's identity: names, titles, PCI station ids,
 * display texts, state names, resolutions, model texts and terminal kinds. Most tests walk a table
 * of inputs and expected results, so a new case is usually a new row. Where a conversion has an
 * inverse, the test also runs it back. The expected values are written as literals, so a change in
 * a format shows up here.
 */
#include "records/identity.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "records/model_text.h"
#include "records/resolution_table.h"
#include "records/station_records.h"

namespace {

// One row of the naming table. The name is made from device type, station id and serial, the title
// from device type and session number.
struct NamingCase {
    const char* what;
    uint32_t device_type;
    uint32_t station_id;
    uint32_t serial;
    uint32_t session_number;
    std::string name;
    std::string title;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's description in
// place of its raw bytes.
void PrintTo(const NamingCase& c, std::ostream* out) { *out << c.what; }

// The serial 99 in the first row must not appear in the name, since a network device goes by its
// station id. 0x80000001 would print as a negative number if it were formatted as signed.
const NamingCase kNamingCases[] = {
    {"network device named by station id", DEVICE_TYPE_NETWORK, 4102, 99, 7, "P-4102", "Session 7"},
    {"network station id above 2^31 stays unsigned", DEVICE_TYPE_NETWORK, 0x80000001u, 0, 255, "P-2147483649",
     "Session 255"},
    {"PCI station 0x23 is card 1 station 2", DEVICE_TYPE_PCI_STATION, 0x23, 1, 3, "Q-1.2", "Session 3"},
    {"PCI station 0x11 is card 0 station 0", DEVICE_TYPE_PCI_STATION, 0x11, 0, 1, "Q-0.0", "Session 1"},
    {"USB box named by serial", DEVICE_TYPE_USB_BOX, 0x31, 5, 12, "W-5", "Session 12"},
    {"type 0 is unknown", 0, 1, 1, 1, "", "Unknown device type"},
    {"type 4 is unknown", 4, 1, 1, 1, "", "Unknown device type"},
};

class NamingTable : public ::testing::TestWithParam<NamingCase> {};

TEST_P(NamingTable, NamesAndTitles) {
    const NamingCase& c = GetParam();
    EXPECT_EQ(session_name(c.device_type, c.station_id, c.serial), c.name);
    EXPECT_EQ(session_title(c.device_type, c.session_number), c.title);
}

INSTANTIATE_TEST_SUITE_P(Cases, NamingTable, ::testing::ValuesIn(kNamingCases));

// Both halves of an id are stored one higher than the number they stand for: 0x23 has 2 and 3 in
// its hex digits, hence card 1 and station 2. Station 14 gives the digit F, the highest that fits.
TEST(StationId, PciIdsSplitIntoCardAndStation) {
    // These also require pci_station_id to stay usable in constant expressions.
    static_assert(pci_station_id(1, 2) == 0x23);
    static_assert(pci_station_id(0, 14) == 0x1F);
    for (uint32_t card = 0; card < 8; ++card) {
        for (uint32_t station = 0; station < kStationsPerCardMax; ++station) {
            const uint32_t id = pci_station_id(card, station);
            EXPECT_EQ(pci_card_of(id), static_cast<int>(card));
            EXPECT_EQ(pci_station_of(id), static_cast<int>(station));
        }
    }
}

TEST(DisplayText, FollowsTheNumberEvenWhenNegative) {
    EXPECT_EQ(display_text(12), ":12");
    EXPECT_EQ(display_text(0), ":0");
    EXPECT_EQ(display_text(-11111), ":-11111");
}

TEST(DisplayText, ReadsBackWhatDisplayTextWrites) {
    // The two limits of int32_t are included because a parser that reads the digits first and
    // negates afterwards would overflow on INT32_MIN.
    for (int32_t number : {0, 7, 100, -11111, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(display_number_from_text(display_text(number)), number) << number;
    }
}

TEST(DisplayText, ParserTable) {
    struct Case {
        const char* text;
        std::optional<int32_t> number;
    };
    // The number starts right after the first colon and ends at the first character that is not a
    // digit, so "a:1:2" gives 1. A blank or a plus sign after the colon is refused, although a
    // minus is accepted, as the round trip above shows. 2147483648 is one more than INT32_MAX.
    const Case cases[] = {
        {":12", 12},
        {"host:3.0", 3},
        {":5abc", 5},
        {"a:1:2", 1},
        {"", std::nullopt},
        {"12", std::nullopt},
        {":", std::nullopt},
        {":x1", std::nullopt},
        {": 1", std::nullopt},
        {":+1", std::nullopt},
        {":2147483648", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(display_number_from_text(c.text), c.number) << c.text;
}

TEST(SessionStates, NamesMatchValues) {
    const char* const names[] = {"UNINITIALIZED", "INITIALIZED", "STARTED", "AUTHORIZED", "SUSPENDED"};
    // Checks both directions for each state, which ties the order of the names array to the enum
    // values.
    for (uint32_t state = 0; state < 5; ++state) {
        EXPECT_STREQ(session_state_name(state), names[state]);
        EXPECT_EQ(session_state_from_name(names[state]), static_cast<SessionState>(state));
    }
    EXPECT_EQ(session_state_name(5), nullptr);
    // The lookup is case-sensitive.
    EXPECT_EQ(session_state_from_name("started"), std::nullopt);
    EXPECT_EQ(session_state_from_name(""), std::nullopt);
}

TEST(ResolutionTable, EntriesLabelsAndConfigTexts) {
    struct Entry {
        int width, height;
        const char* label;
        const char* config;
    };
    const Entry expected[] = {
        {800, 600, "800 x 600 HiColor", "800x600"},       {1024, 768, "1024 x 768 HiColor", "1024x768"},
        {1280, 720, "1280 x 720 HiColor", "1280x720"},    {1280, 800, "1280 x 800 HiColor", "1280x800"},
        {1280, 1024, "1280 x 1024 HiColor", "1280x1024"}, {1440, 900, "1440 x 900 HiColor", "1440x900"},
        {1360, 768, "1360 x 768 HiColor", "1360x768"},
    };
    // ASSERT rather than EXPECT: the loop indexes expected by kResolutionCount and would read past
    // its end if the table had grown.
    ASSERT_EQ(std::size(expected), kResolutionCount);
    for (size_t index = 0; index < kResolutionCount; ++index) {
        EXPECT_EQ(ResolutionTable[index].width, expected[index].width);
        EXPECT_EQ(ResolutionTable[index].height, expected[index].height);
        EXPECT_EQ(ResolutionTable[index].depth, 16);
        EXPECT_STREQ(ResolutionTable[index].config_text, expected[index].config);
        EXPECT_EQ(resolution_label(static_cast<int>(index)), expected[index].label);
        EXPECT_EQ(find_resolution(expected[index].width, expected[index].height, 16), static_cast<int>(index));
    }
    EXPECT_EQ(resolution_label(-1), "");
    // The table has seven entries, so 7 is the first index out of range.
    EXPECT_EQ(resolution_label(7), "");
}

TEST(ResolutionTable, LookupNeedsAllThreeValues) {
    EXPECT_EQ(find_resolution(1024, 768, 24), -1);
    // Width and height are not interchangeable: 1024x768 is in the table, 768x1024 is not.
    EXPECT_EQ(find_resolution(768, 1024, 16), -1);
    EXPECT_EQ(find_resolution(1920, 1080, 16), -1);
    EXPECT_EQ(find_resolution(0, 0, 0), -1);
}

struct ModelCase {
    uint32_t model_code;
    uint32_t station_id;
    std::string text;
    uint32_t port;
};

TEST(ModelTexts, TextAndPortByModelCode) {
    // Where a port is expected, it is the station id modulo 4, plus 1: 4102 gives 3 and 4100 gives
    // 1. The other rows expect 0. The code 0xFFFFFFFF shows that the number is printed as signed.
    const ModelCase cases[] = {
        {3000, 4102, "P 610", 0},  {4300, 4102, "Z 610", 3}, {4300, 4100, "Z 610", 1},   {4000, 4103, "P 4000", 0},
        {4001, 4103, "P 4001", 4}, {300, 0, "P 300", 0},     {0xFFFFFFFF, 1, "P -1", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(model_text(c.model_code), c.text) << c.model_code;
        EXPECT_EQ(multi_port_number(c.model_code, c.station_id), c.port) << c.model_code;
    }
}

TEST(ModelTexts, CardModelNames) {
    EXPECT_EQ(card_model_name(37), "Q710");
    EXPECT_EQ(card_model_name(39), "Q730");
    EXPECT_EQ(card_model_name(41), "Q740");
    EXPECT_EQ(card_model_name(43), "Q750");
    // 38 lies between two known codes and must not be taken for a neighbour.
    EXPECT_EQ(card_model_name(38), "");
    EXPECT_EQ(card_model_name(0), "");
}

TEST(ModelTexts, VersionTextBlanksAndLimit) {
    // The leading blank and the two blanks before "Ver" are part of the expected text.
    EXPECT_EQ(version_text(4300, 2, 3, 1, 20021), " KELD 4300 (2)  Ver 3.1 Build 20021");
    // Five ten-digit numbers must come out at exactly kVersionTextMax characters with the start of
    // the text intact.
    const std::string longest = version_text(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_EQ(longest.size(), kVersionTextMax);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(longest.rfind(" KELD 2147483647 (2147483647)  Ver ", 0), 0u);
}

TEST(TerminalKinds, ByDeviceType) {
    EXPECT_EQ(terminal_kind_of(DEVICE_TYPE_NETWORK), 1u);
    EXPECT_EQ(terminal_kind_of(DEVICE_TYPE_USB_BOX), 2u);
    EXPECT_EQ(terminal_kind_of(DEVICE_TYPE_PCI_STATION), 4u);
    // 9 is no known device type and falls to the default of terminal_kind_of.
    EXPECT_EQ(terminal_kind_of(9), 0u);
}

}  // namespace
