// The listener's count of links in their handshake, and the station id a
// device's serial number gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "handshake_limits.h"
#include "station_number.h"
#include "test_names.h"

namespace {

// Drives the gate only through the descriptors it hands out: closing one is the sole sign that a
// link has left its handshake, and the next Full or Pending call must notice it. The table-driven
// half compares exact station ids, with 5000 as the fixed second argument.
TEST(HandshakeGate, IsFullAtItsLimitUntilLinksReport) {
    HandshakeGate gate(2);
    auto first = gate.OpenReport();
    EXPECT_FALSE(gate.Full());
    auto second = gate.OpenReport();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(gate.Full()) << "both links are still in their handshake";
    close(*first);  // the first link reports (or ends)
    EXPECT_FALSE(gate.Full());
    auto third = gate.OpenReport();
    ASSERT_TRUE(third);
    EXPECT_EQ(gate.Pending(), 2u);
    close(*second);
    close(*third);
    EXPECT_EQ(gate.Pending(), 0u);
}

struct SerialCase {
    const char* what;
    const char* serial;
    uint32_t head;
    uint32_t station_id;
};

class StationId : public ::testing::TestWithParam<SerialCase> {};

TEST_P(StationId, FromSerialAndHead) {
    linkwire::ClientDescriptor descriptor{};
    // The descriptor starts zeroed, so a shorter serial is followed by zero bytes; the min keeps a
    // longer one inside the field.
    std::memcpy(descriptor.serial, GetParam().serial, std::min(strlen(GetParam().serial), sizeof descriptor.serial));
    descriptor.head = GetParam().head;
    EXPECT_EQ(NetworkStationId(descriptor, 5000), GetParam().station_id);
}

// Except for the clock number, the ids fit digits * 4 + head % 4: 1234 * 4 + 2 = 4938 for head 6,
// and 77 * 4 + 1 = 309, where the blank ends the number before the 9. Ten of the twelve digits
// give 1, hence 4.
INSTANTIATE_TEST_SUITE_P(Serials, StationId,
                         ::testing::Values(SerialCase{"leading digits", "0001234", 0, 4936},
                                           SerialCase{"port of a multi port device", "0001234x", 6, 4938},
                                           SerialCase{"digits after the first blanks", "HV  77 9", 1, 309},
                                           SerialCase{"no digits", "ABCDEF", 3, 3},
                                           SerialCase{"ten digits at most", "000000000123", 0, 4},
                                           SerialCase{"clock number", "13000000", 0, 5001}),
                         HV_CASE_NAMES);

}  // namespace
