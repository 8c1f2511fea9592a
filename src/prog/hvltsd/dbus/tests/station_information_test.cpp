// StationInformationRecord of a session as it goes through its states,
// checked against the published offsets.
#include "dbus/station_information.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "session_fixture.h"

namespace {

// Checks the byte record that make_station_information builds from a session after each change of
// its state. u32_at joins four bytes, lowest first, and casts the top one to unsigned before
// shifting, because a byte of 0x80 or more would not fit a signed int. The tests drive the session
// directly, take a fresh record each time and check the fixed fields through ExpectIdentity before
// those that vary.
uint32_t u32_at(const StationInformation& record, size_t offset) {
    return record[offset] | record[offset + 1] << 8 | record[offset + 2] << 16 |
           static_cast<uint32_t>(record[offset + 3]) << 24;
}

class StationInformationOf : public SessionTest {
protected:
    StationInformationOf() : session_(Make(make_record(DEVICE_TYPE_NETWORK, 0x2C))) {}

    // The fields every record carries, whatever the state.
    void ExpectIdentity(const StationInformation& record, const std::string& context) {
        // The first word is the record's length: the last field read here starts at 108 and takes
        // 4 bytes, giving 112.
        EXPECT_EQ(u32_at(record, 0), 112u) << context;
        EXPECT_EQ(u32_at(record, 4), 0x2Cu) << context;
        EXPECT_EQ(u32_at(record, 16), 2u) << context;
        EXPECT_EQ(u32_at(record, 32), 0xCu) << context;
        EXPECT_EQ(u32_at(record, 108), 0x2Cu) << context;
        for (size_t offset : {20u, 24u, 28u, 100u, 104u}) EXPECT_EQ(u32_at(record, offset), 0u) << context << offset;
    }

    CxAutoCastPointer<Session> session_;
};

TEST_F(StationInformationOf, StateCodeAndDisplayNumberFollowTheSession) {
    struct Step {
        const char* what;
        std::function<void(Session&)> act;
        uint32_t state_code;
        int32_t display;
    };
    // The steps share one session and build on each other, so their order matters.
    const Step steps[] = {
        {"made", [](Session&) {}, 5, -1},
        {"started, no display yet", [](Session& s) { s.Start(); }, 3, -1},
        {"started on display 12", [](Session& s) { s.SetDisplayNumber(12); }, 3, 12},
        {"on display 0", [](Session& s) { s.SetDisplayNumber(0); }, 3, 0},
        {"stopped", [](Session& s) { s.Stop(); }, 5, -1},
    };
    for (const Step& step : steps) {
        step.act(*session_);
        const StationInformation record = make_station_information(*session_);
        ExpectIdentity(record, step.what);
        EXPECT_EQ(u32_at(record, 8), step.state_code) << step.what;
        EXPECT_EQ(static_cast<int32_t>(u32_at(record, 12)), step.display) << step.what;
    }
}

TEST_F(StationInformationOf, UserNameIsLatin1WidenedIntoItsField) {
    session_->Start();
    // The longest name a session keeps, with a Latin-1 letter at its end.
    const std::string name = std::string(30, 'u') + "\xe9";
    session_->StartUserSession(name);
    const StationInformation record = make_station_information(*session_);
    ExpectIdentity(record, "with user");
    // The field is 32 two-byte units at bytes 36 to 99. Units 0 to 29 hold 'u', unit 30 (bytes 96
    // and 97) holds E9 00, and unit 31 stays zero as terminator.
    for (size_t unit = 0; unit < 32; ++unit) {
        const uint16_t expected = unit < 30 ? 'u' : unit == 30 ? 0xE9 : 0;
        EXPECT_EQ(record[36 + 2 * unit] | record[37 + 2 * unit] << 8, expected) << "unit " << unit;
    }
}

}  // namespace
