// The lists and the terminal information of the station API, byte for byte
// from the published offsets.
#include <arpa/inet.h>

#include <cstring>

#include "golden_image.h"
#include "tray_fixture.h"
#include "trays/station_tray.h"

namespace {

// Compares what StationTray writes into its buffers and records with images built offset by
// offset, so a moved field, a changed width or a stray byte fails the test. The two overloads turn
// a buffer or a whole record into a byte vector for that comparison. Each test adds its sessions
// first and then asks the tray, which sees them because it reads the source at the call.
std::vector<uint8_t> bytes_of(const ByteBuffer& buffer) { return {buffer.Data(), buffer.Data() + buffer.Count()}; }

template <class Record>
std::vector<uint8_t> bytes_of(const Record& record) {
    // Takes the record whole, padding included, which is why the tests hand in records that start
    // zeroed. The copy is valid only for trivially copyable types.
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

class StationTrayLists : public TrayTest {
protected:
    StationTray tray{source, {dir.File("korrel.conf")}};
};

// Network sessions come first, then the card's stations; USB boxes are not
// listed.
TEST_F(StationTrayLists, SessionListGoldenBytes) {
    // Added in the reverse of the expected order, so the list cannot pass by keeping the order of
    // arrival. The network session is the third one added and carries number 3 although it is
    // listed first.
    Add(DEVICE_TYPE_PCI_STATION, 0x21);
    Add(DEVICE_TYPE_USB_BOX, 7);
    SessionHolder network = Add(DEVICE_TYPE_NETWORK, 5);
    network->StartUserSession("root");

    ByteBuffer list;
    // Starts at 99 so that the count must come from the call.
    uint32_t count = 99;
    ASSERT_EQ(tray.GetSessionList(&list, &count), 0);
    EXPECT_EQ(count, 2u);
    // Two records of 164 bytes make 328 in all, and the second one starts at offset 164. Bytes not
    // named here are expected to be zero.
    const auto expected = GoldenImage(2 * 164)
                              // the network session: number 3, logged in
                              .U32(0, 164)
                              .U32(4, 3)
                              .U32(8, 2)
                              .U32(12, 2)
                              .Utf16(16, "root")
                              .U32(80, 5)
                              .U32(96, 200)
                              // the card's station: number 1, idle
                              .U32(164 + 0, 164)
                              .U32(164 + 4, 1)
                              .U32(164 + 8, 2)
                              .U32(164 + 12, 2)
                              .U32(164 + 80, 0x21)
                              .U32(164 + 96, 800)
                              .Get();
    EXPECT_EQ(bytes_of(list), expected);

    ByteBuffer stations;
    ASSERT_EQ(tray.GetStationList(&stations, &count), 0);
    EXPECT_EQ(count, 2u);
    // The station list holds bare ids of four bytes each, in the same order as the sessions: 5,
    // then 0x21.
    EXPECT_EQ(bytes_of(stations), GoldenImage(8).U32(0, 5).U32(4, 0x21).Get());
}

TEST_F(StationTrayLists, OnlyUsbBoxesGiveAnEmptyList) {
    Add(DEVICE_TYPE_USB_BOX, 7);
    ByteBuffer list;
    uint32_t count = 99;
    EXPECT_EQ(tray.GetSessionList(&list, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(StationTrayLists, TerminalInformationGoldenBytes) {
    DeviceRecord record = tray_device(DEVICE_TYPE_NETWORK, 6, 17, 4300);
    record.model_revision = 2;
    record.firmware_major = 1;
    record.firmware_minor = 5;
    record.firmware_build = 300;
    // inet_addr gives network byte order, while the image expects a number with the first octet on
    // top: 192, 168, 1 and 20 become 0xC0, 0xA8, 0x01 and 0x14.
    record.device_address = inet_addr("192.168.1.20");
    Add(record);

    TerminalInformationRecord info{};
    uint32_t station = 6;
    ASSERT_EQ(tray.GetTerminalInformation(&station, &info), 0);
    const auto expected = GoldenImage(372)
                              .U32(0, 372)
                              .U32(24, 2)
                              .U32(28, 17)
                              .Utf16(32, "Z 610")
                              .Utf16(160, " KELD 4300 (2)  Ver 1.5 Build 300")
                              .U32(288, 1)
                              .U32(304, 0xC0A80114)  // 192.168.1.20, first octet most significant
                              .U32(316, 3)           // (6 & 3) + 1 on a multi-port model
                              .Get();
    EXPECT_EQ(bytes_of(info), expected);
}

TEST_F(StationTrayLists, TerminalInformationCountsTheCardsStations) {
    Add(DEVICE_TYPE_PCI_STATION, pci_station_id(1, 0));
    Add(DEVICE_TYPE_PCI_STATION, pci_station_id(1, 2));
    Add(DEVICE_TYPE_PCI_STATION, pci_station_id(2, 0));
    Add(DEVICE_TYPE_NETWORK, 5);
    struct Case {
        const char* what;
        uint32_t station;
        uint32_t count;
        uint32_t kind;  // 0: nothing but the count
    };
    // Card 1 has stations 0 and 2, so it counts 2, and still does when asked about its unlisted
    // station 3. Station 12 belongs to no card with sessions and counts 0.
    const Case cases[] = {
        {"a listed card station", pci_station_id(1, 2), 2, 4},
        {"a card with one station", pci_station_id(2, 0), 1, 4},
        {"an unknown station of a card with sessions", pci_station_id(1, 3), 2, 0},
        {"an unknown station", 12, 0, 0},
        {"a network device", 5, 0, 1},
    };
    for (const Case& c : cases) {
        TerminalInformationRecord info{};
        uint32_t station = c.station;
        EXPECT_EQ(tray.GetTerminalInformation(&station, &info), 0) << c.what;
        EXPECT_EQ(info.station_count, c.count) << c.what;
        EXPECT_EQ(info.terminal_kind, c.kind) << c.what;
        if (c.kind == 0) {
            // The count has just been checked; clearing it lets the rest of the record be compared
            // with 372 zero bytes.
            info.station_count = 0;
            EXPECT_EQ(bytes_of(info), GoldenImage(372).Get()) << c.what << ": only the count";
        }
    }
}

TEST_F(StationTrayLists, DeviceSerialIsTextWithItsBlankAndNoTerminator) {
    Add(DEVICE_TYPE_NETWORK, 5, 17);
    WideBuffer serial;
    uint32_t station = 5;
    ASSERT_EQ(tray.GetDeviceSN(&station, &serial), 0);
    // Serial 17 comes back as the characters 1 and 7 followed by a blank, three units with no zero
    // after them.
    EXPECT_EQ(units_of(serial), (std::vector<uint16_t>{0x31, 0x37, 0x20}));
}

}  // namespace
