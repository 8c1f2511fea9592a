/*
 * Pins the bytes of the records that describe stations, terminals, display modes and the system,
 * again by comparing whole images. Texts here are UTF-16LE, so each test of a long name also
 * checks that the cut falls on a unit and leaves a two-byte terminator. The values that the make
 * functions derive, such as the activity and the reordered address, are checked along with those
 * they copy. The last test goes the other way and reads a record from bytes.
 */
#include "records/station_records.h"

#include <gtest/gtest.h>

#include <string>

#include "golden_image.h"
#include "known_session.h"
#include "records/identity.h"
#include "records/model_text.h"
#include "records/record_bytes.h"

namespace {

// The name field runs from 16 to 79, 64 bytes or 32 units. The 200 at 96 is not passed in: it
// follows from the state SESSION_AUTHORIZED, which is 3.
TEST(StationSessionRecord, KnownSessionGoldenBytes) {
    const auto expected = GoldenImage(164)
                              .U32(0, 164)
                              .U32(4, 7)
                              .U32(8, 2)
                              .U32(12, 2)
                              .Utf16(16, "alice")
                              .U32(80, 4102)
                              .Bytes(88, {0x00, 0x40, 0x6D, 0x25, 0xEB, 0x53, 0xBF, 0x01})
                              .U32(96, 200)
                              .Get();
    const StationSessionRecord record = make_station_session_record(
        known::kSessionNumber, known::kUser, known::kStationId, known::kStartTime, SESSION_AUTHORIZED);
    EXPECT_EQ(as_vector(record_bytes(record)), expected);
}

TEST(StationSessionRecord, ActivityByState) {
    // The index is the state: 2 and 3 give 200, the states on either side give 800.
    const uint32_t expected[] = {800, 800, 200, 200, 800, 800};
    for (uint32_t state = 0; state < std::size(expected); ++state) {
        EXPECT_EQ(+make_station_session_record(1, "", 1, {}, state).activity, expected[state]) << state;
    }
}

// The byte 0xE9 is one Latin-1 character and becomes the single unit 0x00E9; treating the input as
// UTF-8 would break this.
TEST(StationSessionRecord, LatinUserNameWidensAndStaysTerminated) {
    const StationSessionRecord accented = make_station_session_record(1, "Jos\xE9", 1, {}, 0);
    EXPECT_EQ(as_vector(record_bytes(accented)), GoldenImage(164)
                                                     .U32(0, 164)
                                                     .U32(4, 1)
                                                     .U32(8, 2)
                                                     .U32(12, 2)
                                                     .Bytes(16, {'J', 0, 'o', 0, 's', 0, 0xE9, 0})
                                                     .U32(80, 1)
                                                     .U32(96, 800)
                                                     .Get());
    // Of 32 characters 31 fit: the last one kept is unit 30 at bytes 60 and 61, and bytes 62 and
    // 63 hold the terminator.
    const StationSessionRecord full = make_station_session_record(1, std::string(32, 'u'), 1, {}, 0);
    EXPECT_EQ(full.user_name[60], 'u');
    EXPECT_EQ(full.user_name[62], 0);
    EXPECT_EQ(full.user_name[63], 0);
}

// The terminal record turns the address around, whereas the session record keeps it in network
// order, so the two must not share one conversion. The port at 316 is worked out from the station
// id 4102, and the kind at 288 from the device type. Each text field has 128 bytes, starting at 32
// and 160.
TEST(TerminalInformationRecord, KnownSessionGoldenBytes) {
    const std::string model = model_text(known::kModel);
    TerminalInformationFields fields;
    fields.serial_number = known::kSerial;
    fields.model_text = model;
    fields.version_text = known::kVersion;
    fields.terminal_kind = terminal_kind_of(DEVICE_TYPE_NETWORK);
    fields.device_address_network_order = known::kAddressNetworkOrder;
    fields.port_number = multi_port_number(known::kModel, known::kStationId);
    const auto expected = GoldenImage(372)
                              .U32(0, 372)
                              .U32(24, 2)
                              .U32(28, 4102)
                              .Utf16(32, "Z 610")
                              .Utf16(160, " KELD 4300 (2)  Ver 3.1 Build 20021")
                              .U32(288, 1)
                              // 192.168.1.20 as a number with the first octet most
                              // significant (0xC0A80114), stored little-endian.
                              .Bytes(304, {0x14, 0x01, 0xA8, 0xC0})
                              .U32(316, 3)
                              .Get();
    EXPECT_EQ(as_vector(record_bytes(make_terminal_information_record(fields))), expected);
}

// A card uses the same record with other fields filled: the card number at 4, the station count at
// 292 and the time at 296. The address, port and version stay unset and must not pick up stray
// values.
TEST(TerminalInformationRecord, CardEntryOfTheTerminalList) {
    TerminalInformationFields fields;
    fields.card_number = 1;
    fields.serial_number = 1;
    fields.model_text = "Q750";
    fields.terminal_kind = TERMINAL_KIND_PCI_CARD;
    fields.station_count = 5;
    fields.time = known::kStartTime;
    const auto expected = GoldenImage(372)
                              .U32(0, 372)
                              .U32(4, 1)
                              .U32(24, 2)
                              .U32(28, 1)
                              .Utf16(32, "Q750")
                              .U32(288, 4)
                              .U32(292, 5)
                              .Bytes(296, {0x00, 0x40, 0x6D, 0x25, 0xEB, 0x53, 0xBF, 0x01})
                              .Get();
    EXPECT_EQ(as_vector(record_bytes(make_terminal_information_record(fields))), expected);
}

TEST(DisplayMode, GoldenBytes) {
    // Width and height take four bytes each (1024 is 0x0400, 768 is 0x0300), depth and refresh
    // rate two each (16 is 0x10, 60 is 0x3C), and the last four bytes stay zero.
    EXPECT_EQ(as_vector(record_bytes(make_display_mode(1024, 768, 16, 60))),
              (std::vector<uint8_t>{0x00, 0x04, 0, 0, 0x00, 0x03, 0, 0, 0x10, 0x00, 0x3C, 0x00, 0, 0, 0, 0}));
}

TEST(SystemInfoRecord, GoldenBytesAndLongHostName) {
    const auto expected = GoldenImage(72).Utf16(0, "hvhost").U32(64, 3600).U32(68, 9).Get();
    EXPECT_EQ(as_vector(record_bytes(make_system_info_record("hvhost", 3600, kSystemFamilyMask))), expected);

    // The name field has 64 bytes, so 40 characters are cut to 31 units and a terminator. The
    // number at 64 directly behind it shows that nothing spilled over.
    const std::string long_name(40, 'h');
    const auto cut = GoldenImage(72).Utf16(0, std::string(31, 'h')).U32(64, 1).U32(68, 9).Get();
    EXPECT_EQ(as_vector(record_bytes(make_system_info_record(long_name, 1, kSystemFamilyMask))), cut);
}

// The field at 68 has two uses: a request carries a display number there, while the records built
// above carry the system family. One byte less than 72 must give no record, not a partly filled
// one.
TEST(SystemInfoRecord, ReadsTheDisplayNumberOfARequest) {
    const auto request = GoldenImage(72).U32(68, 12).Get();
    const std::optional<SystemInfoRecord> record = record_from_bytes<SystemInfoRecord>(request);
    ASSERT_TRUE(record);
    EXPECT_EQ(+record->display_or_family, 12u);
    EXPECT_FALSE(record_from_bytes<SystemInfoRecord>(std::span(request).first(71)));
}

}  // namespace
