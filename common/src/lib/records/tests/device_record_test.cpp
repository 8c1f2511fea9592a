/*
 * Checks the 3780-byte DeviceRecord against bytes written out by hand. One helper fills the
 * structure, the other builds the same record as an image by offset, and the tests compare the two
 * in both directions. The remaining tests damage a copy of the image to see what
 * parse_device_record refuses and how it treats texts without a terminator. A change to the
 * record's layout or to the known values must be made in both helpers.
 */
#include "records/device_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "golden_image.h"
#include "known_session.h"
#include "records/identity.h"
#include "records/record_bytes.h"
#include "records/text_field.h"

namespace {

// The record a link process writes for the known session.
DeviceRecord known_device_record() {
    // The size field and the value 1 at offset 2, which the image expects, are not set below, so
    // they have to come from make_device_record.
    DeviceRecord record = make_device_record();
    record.device_type = DEVICE_TYPE_NETWORK;
    record.station_id = known::kStationId;
    record.link_pid = 3001;
    record.serial_number = known::kSerial;
    record.device_socket = 9;
    record.device_address = known::kAddressNetworkOrder;
    record.server_address = known::kServerAddressNetworkOrder;
    std::memcpy(record.descriptor_magic, "KELD4300", 8);
    record.firmware_major = known::kFirmwareMajor;
    record.firmware_minor = known::kFirmwareMinor;
    record.width = 1280;
    record.height = 1024;
    record.depth = 16;
    record.mac_words[0] = 256;
    // Little-endian storage puts this word down as 11 22 33 44 and the next as 55 66, which gives
    // the six consecutive bytes at offset 134 of the image.
    record.mac_words[1] = 0x44332211;
    record.mac_words[2] = 0x6655;
    record.model_code = known::kModel;
    record.firmware_build = known::kBuild;
    record.model_revision = known::kRevision;
    write_text_field(record.device_text, "SN4102");
    // Width sits in the high half: 1280 and 1024 make 0x05000400, stored as 00 04 00 05 at offset
    // 3314. Entry 19 lies 19 * 4 bytes later, at 3390.
    record.video_modes[0] = (1280u << 16) | 1024u;
    record.video_modes[19] = (800u << 16) | 600u;
    record.auxiliary_value = 0xBEEF;
    // The first and last bytes of the block are set so that the image pins both ends, offsets 3396
    // and 3523.
    record.information_block[0] = 0x11;
    record.information_block[127] = 0x7F;
    write_text_field(record.node_path, "/dev/hvusb0");
    return record;
}

// Bytes not patched here stay zero, so the comparison also fails if the record holds a stray value
// in a field that neither helper mentions.
std::vector<uint8_t> known_device_image() {
    return GoldenImage(3780)
        .Bytes(0, {0xC4, 0x0E})  // 3780
        .Bytes(2, {0x01, 0x00})
        .U32(10, 4102)
        .U32(18, 3001)
        .U32(22, 4102)
        .U32(30, 9)
        .Bytes(34, {0xC0, 0xA8, 0x01, 0x14})
        .Bytes(38, {0xC0, 0xA8, 0x01, 0x01})
        .Text(42, "KELD4300")
        .U16(50, 3)
        .U16(52, 1)
        .U32(118, 1280)
        .U32(122, 1024)
        .U32(126, 16)
        .U32(130, 256)
        .Bytes(134, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66})
        .U32(142, 4300)
        .U32(146, 20021)
        .U32(150, 2)
        .Text(162, "SN4102")
        .Bytes(3314, {0x00, 0x04, 0x00, 0x05})
        .Bytes(3390, {0x58, 0x02, 0x20, 0x03})
        .Bytes(3394, {0xEF, 0xBE, 0x11})
        .Bytes(3523, {0x7F})
        .Text(3524, "/dev/hvusb0")
        .Get();
}

TEST(DeviceRecord, KnownSessionGoldenBytes) {
    EXPECT_EQ(as_vector(record_bytes(known_device_record())), known_device_image());
}

TEST(DeviceRecord, ParsesTheBytesItWasWrittenAs) {
    const std::vector<uint8_t> image = known_device_image();
    const std::optional<DeviceRecord> record = parse_device_record(image);
    ASSERT_TRUE(record);
    EXPECT_EQ(+record->station_id, known::kStationId);
    EXPECT_EQ(+record->device_address, known::kAddressNetworkOrder);
    EXPECT_EQ(read_text_field(record->device_text), "SN4102");
    EXPECT_EQ(read_text_field(record->node_path), "/dev/hvusb0");
    // Writing the parsed record out again covers the fields not checked one by one above.
    EXPECT_EQ(as_vector(record_bytes(*record)), image);
}

TEST(DeviceRecord, RejectsWrongLengthsAndSizeField) {
    std::vector<uint8_t> image = known_device_image();
    // One byte short, then one byte long; the contents are otherwise valid.
    EXPECT_FALSE(parse_device_record(std::span(image).first(3779)));
    image.push_back(0);
    EXPECT_FALSE(parse_device_record(image));
    image.pop_back();
    // The length is right again, so only the size field is wrong: 0x0EC3 is 3779.
    image[0] = 0xC3;
    EXPECT_FALSE(parse_device_record(image));
    EXPECT_FALSE(parse_device_record({}));
}

TEST(DeviceRecord, PeerTextsThatFillTheirFieldsComeBackTerminated) {
    std::vector<uint8_t> image = known_device_image();
    // Fills all 64 bytes and leaves no terminator. Parsing must give up the last character, so 63
    // come back, and 127 of the 128 in node_path.
    std::memset(image.data() + 162, 'D', 64);
    std::memset(image.data() + 3524, 'N', 128);
    const std::optional<DeviceRecord> record = parse_device_record(image);
    ASSERT_TRUE(record);
    EXPECT_EQ(read_text_field(record->device_text), std::string(63, 'D'));
    EXPECT_EQ(read_text_field(record->node_path), std::string(127, 'N'));
    // The neighbouring fields are untouched.
    EXPECT_EQ(record->reserved_226[0], 0);
    EXPECT_EQ(record->reserved_3652[0], 0);
}

}  // namespace
