// The bus forms of the station and system APIs' values.
#include "dbus/api_wire.h"

#include <gtest/gtest.h>

namespace {

// The optional keeps "no station" apart from station 0: three bytes give nullopt, not a number
// padded with zeros.
TEST(ApiWire, StationIsTheFirstFourBytesLittleEndian) {
    const std::pair<BusBytes, std::optional<uint32_t>> cases[] = {
        {{0x2c, 0, 0, 0}, 44u},
        {{0x78, 0x56, 0x34, 0x12, 0xff, 0xff}, 0x12345678u},  // further bytes ignored
        {{0x2c, 0, 0}, std::nullopt},                         // no station: nothing past the end is read
        {{}, std::nullopt},
    };
    for (const auto& [bytes, station] : cases) EXPECT_EQ(station_of(bytes), station) << bytes.size() << " bytes";
}

// Three bytes 'a', 0, 'b' make one unit, and that unit goes back out as two bytes; the 'b' is
// lost.
TEST(ApiWire, TextsAreUtf16UnitsAndAnOddLastByteIsDropped) {
    const std::pair<BusBytes, std::vector<uint16_t>> cases[] = {
        {{'a', 0, 0xe9, 0}, {'a', 0xe9}},
        {{'a', 0, 'b'}, {'a'}},
        {{0x34, 0x12}, {0x1234}},
        {{}, {}},
    };
    for (const auto& [bytes, units] : cases) {
        const WideBuffer text = wide_text_of(bytes);
        EXPECT_EQ(std::vector<uint16_t>(text.Units().begin(), text.Units().end()), units);
        // Back to the bus: whole units only.
        EXPECT_EQ(bytes_of(text), BusBytes(bytes.begin(), bytes.begin() + 2 * units.size()));
    }
}

TEST(ApiWire, ListsGoOutOnlyForSuccessWithItems) {
    struct Case {
        int32_t result;
        uint32_t count;
        bool bytes_sent;
    };
    // Success is any result that is not negative: 5 with one item sends the list, while -3 with
    // two items does not.
    const Case cases[] = {{0, 2, true}, {0, 0, false}, {-3, 2, false}, {5, 1, true}};
    for (const Case& c : cases) {
        BusBytes list;
        // Starts at a value no case uses, so the check below proves that the count is written even
        // when the list is withheld.
        uint32_t count = 99;
        const int32_t result = list_out(
            [&](ByteBuffer* buffer, uint32_t* items) {
                // Filled in every case, so an empty `list` can only come from list_out's own
                // decision.
                buffer->Assign(BusBytes{1, 2, 3}.data(), 3);
                *items = c.count;
                return c.result;
            },
            list, count);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(count, c.count);
        const BusBytes sent = c.bytes_sent ? BusBytes{1, 2, 3} : BusBytes{};
        EXPECT_EQ(list, sent) << c.result << "/" << c.count;
    }
}

}  // namespace
