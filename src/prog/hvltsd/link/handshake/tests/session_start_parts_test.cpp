// The pieces of the session start that need no daemon: the station identity
// from the serial, the descriptor's texts, the session program path and the
// device record.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "link/handshake/descriptor_text.h"
#include "link/handshake/link_device_record.h"
#include "link/handshake/station_identity.h"
#include "link/session/session_program.h"
#include "linkwire/byte_io.h"

namespace {

// Bytes after the text stay zero, and a text longer than the field is cut.
std::array<uint8_t, linkwire::kSerialSize> serial_of(const std::string& text) {
    std::array<uint8_t, linkwire::kSerialSize> serial{};
    std::memcpy(serial.data(), text.data(), std::min(text.size(), serial.size()));
    return serial;
}

// A text that fills the field leaves no terminator, which the descriptor text test relies on.
void put_text(char16_t* units, size_t count, const std::u16string& text) {
    std::fill(units, units + count, u'\0');
    std::copy(text.begin(), text.begin() + std::min(text.size(), count), units);
}

TEST(StationIdentityTest, SerialsGiveTheirStationNumbersAndIds) {
    // A fixed, even time, so the `| 1` of the clock id shows: the expected id is 1700000001.
    constexpr time_t kNow = 1700000000;
    struct Case {
        const char* serial;
        uint32_t head;
        // For a refused serial the two values after this are placeholders that the loop does not
        // compare.
        bool accepted;
        uint32_t number;
        uint32_t id;
    };
    // The id is the number times 4 plus the low two bits of the head: 123 gives 492, and head 7
    // adds 3 for 495. "HV  77 9" stops at the blank after 77, giving 308 | 1 = 309. 536870911 is
    // 0x1FFFFFFF, the largest accepted number, and shifts to 0x7FFFFFFC.
    const Case cases[] = {
        {"123-456", 0, true, 123, 492},   {"123-456", 2, true, 123, 494},
        {"123-456", 7, true, 123, 495},  // only the port bits of the head count
        {"AB 42", 0, true, 42, 168},      {"AB \t 42x", 1, true, 42, 169},
        {"HV  77 9", 1, true, 77, 309},   {"0001234x", 6, true, 1234, 4938},
        {"000000000123", 0, true, 1, 4},  // ten digits at most
        {"0001234", 0, true, 1234, 4936}, {"13000000", 0, true, 13000000, static_cast<uint32_t>(kNow) | 1},
        {"ABCDEF", 1, true, 0, 1},   // a port of its own is still a station
        {"ABCDEF", 0, false, 0, 0},  // station id 0: SysV's private key
        {"AB CD", 0, false, 0, 0},        {"536870911", 0, true, 536870911, 0x7FFFFFFC},
        {"536870912", 0, false, 0, 0},   // its id would not fit the signed fields
        {"9999999999", 0, false, 0, 0},  // ten digits above 2^32
    };
    for (const Case& c : cases) {
        const auto serial = serial_of(c.serial);
        const auto identity = NetworkStationIdentity(SerialBytes(serial), c.head, kNow);
        // Stops the test on a mismatch, so the identity is read below only where one was expected.
        ASSERT_EQ(identity.has_value(), c.accepted) << c.serial;
        if (!identity) continue;
        EXPECT_EQ(identity->number, c.number) << c.serial;
        EXPECT_EQ(identity->id, c.id) << c.serial;
    }
    // At most ten digits are read: the eleventh and later do not count.
    EXPECT_EQ(StationNumberOfSerial(SerialBytes(serial_of("12345678901234"))), 1234567890u);
    // The same serial has station number 42 above; the leading-digit lookup does not skip the
    // first word.
    EXPECT_EQ(LeadingSerialNumber(SerialBytes(serial_of("AB 42"))), 0u)
        << "the profile lookup takes only leading digits";
}

TEST(DescriptorTextTest, TextsEndInsideTheirFieldAndBadOnesAreEmpty) {
    char16_t field[4];
    put_text(field, 4, u"ab\u00e9");
    // The accented letter comes out as the single byte 0xE9, not as a UTF-8 pair.
    EXPECT_EQ(DescriptorText(field, 4), "ab\xe9");
    put_text(field, 4, u"abcd");  // fills the field without a terminator
    EXPECT_EQ(DescriptorText(field, 4), "abcd");
    // A text over the limit gives an empty result rather than its first three characters.
    EXPECT_EQ(DescriptorText(field, 3), "") << "longer than allowed";
    // The field holds a single unit here, so the limit of 2 applies to the converted text and not
    // to the units read.
    put_text(field, 4, u"\u20ac");  // transliterates to more than it may
    EXPECT_EQ(DescriptorText(field, 2), "");
    put_text(field, 4, u"");
    EXPECT_EQ(DescriptorText(field, 4), "");
}

TEST(SessionProgramPathTest, FolderAndProgramBecomeOnePath) {
    struct Case {
        std::u16string folder, program;
        const char* expected;
    };
    // Backslashes become slashes, and a drive-letter folder yields no path at all. Folder and
    // program are each cut at their first blank: "/opt/my tools" with "start now" gives
    // "/opt/my/start". A folder already ending in a slash gets no second one, and the one-letter
    // folder "x" is joined without any.
    const Case cases[] = {
        {u"C:\\Apps", u"app", ""},
        {u"\\\\srv\\tools", u"app", "//srv/tools/app"},
        {u"/opt/my tools", u"start now", "/opt/my/start"},
        {u"/opt/ tools", u"run", "/opt/run"},
        {u" lead", u"prog", "prog"},
        {u"", u"xterm", "xterm"},
        {u"x", u"y", "xy"},
        {u"/usr/bin/", u"xterm", "/usr/bin/xterm"},
        {u"", u"", ""},
    };
    for (const Case& c : cases) {
        linkwire::ClientDescriptor descriptor{};
        put_text(descriptor.block_a, linkwire::kOptionalBlockChars, c.folder);
        put_text(descriptor.block_b, linkwire::kOptionalBlockChars, c.program);
        char out[kSessionProgramPathSize];
        // Filled with a non-zero byte so that a missing terminator makes the comparison below fail
        // instead of passing on leftover zeros.
        std::memset(out, 'z', sizeof out);
        EXPECT_EQ(session_program_path(&descriptor, out), std::strlen(c.expected)) << c.expected;
        EXPECT_STREQ(out, c.expected);
    }
    // The longest folder and program still fit, terminated.
    linkwire::ClientDescriptor descriptor{};
    put_text(descriptor.block_a, linkwire::kOptionalBlockChars, std::u16string(259, u'f'));
    put_text(descriptor.block_b, linkwire::kOptionalBlockChars, std::u16string(259, u'p'));
    char out[kSessionProgramPathSize];
    // 259 characters, one joining slash and 259 more make 519; the terminator is not counted.
    EXPECT_EQ(session_program_path(&descriptor, out), 519u);
    // A null descriptor is accepted and gives length 0.
    EXPECT_EQ(session_program_path(nullptr, out), 0u);
}

TEST(LinkDeviceRecordTest, CarriesTheDescriptorFieldsAndBothAddresses) {
    int pair[2];
    // A Unix socket pair has no IPv4 peer, which is why the device address is expected to be 0
    // below.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    DeviceConnection connection(pair[0]);
    connection.mac_words = {1, 2, 3};
    linkwire::ClientDescriptor descriptor{};
    std::memcpy(descriptor.magic, "KELD4300", 8);
    descriptor.width = 1280;
    descriptor.height = 1024;
    descriptor.depth = 16;
    // A view of the descriptor's own bytes: the writes through it below change the record that is
    // passed on.
    auto bytes = linkwire::RecordBytes(descriptor);
    linkwire::PutU16(bytes, kDescriptorFirmwareMajorOffset, 3);
    linkwire::PutU16(bytes, kDescriptorFirmwareMinorOffset, 14);
    linkwire::PutU32(bytes, kDescriptorModelCodeOffset, 2610);
    linkwire::PutU32(bytes, kDescriptorBuildOffset, 77);
    linkwire::PutU32(bytes, kDescriptorRevisionOffset, 5);
    // Only the second 4-byte mode word is set, so the check of `video_modes[1]` also covers the
    // stride. The upper half holds 1024, the lower half 768.
    linkwire::PutU32(bytes, kDescriptorVideoModesOffset + 4, (1024u << 16) | 768u);
    linkwire::PutU16(bytes, kDescriptorAuxiliaryOffset, 0x4242);
    std::memcpy(descriptor.serial, "0001234", 7);

    // The station id and number are handed in, not derived from the serial here; 4936 is 1234 <<
    // 2, in keeping with the serial set above.
    const DeviceRecord record = MakeLinkDeviceRecord(connection, descriptor, 4936, 1234);
    // The record is packed: its fields are compared as values.
    auto v = [](auto field) { return field; };
    EXPECT_EQ(v(record.record_size), kDeviceRecordSize);
    EXPECT_EQ(v(record.device_type), 1);
    EXPECT_EQ(v(record.station_id), 4936u);
    EXPECT_EQ(v(record.serial_number), 1234u);
    EXPECT_EQ(v(record.link_pid), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(v(record.device_socket), pair[0]);
    EXPECT_EQ(v(record.device_address), 0u) << "no IPv4 peer";
    // The eight magic bytes have no terminator of their own, so the length is given explicitly.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.descriptor_magic), 8), "KELD4300");
    EXPECT_EQ(v(record.firmware_major), 3);
    EXPECT_EQ(v(record.firmware_minor), 14);
    EXPECT_EQ(v(record.model_code), 2610u);
    EXPECT_EQ(v(record.firmware_build), 77u);
    EXPECT_EQ(v(record.model_revision), 5u);
    EXPECT_EQ(v(record.mac_words[2]), 3u);
    // The text is the descriptor's serial, copied with its leading zeros, while `serial_number`
    // holds the number passed in.
    EXPECT_STREQ(record.device_text, "0001234");
    EXPECT_EQ(v(record.video_modes[1]), (1024u << 16) | 768u);
    EXPECT_EQ(v(record.auxiliary_value), 0x4242);
    EXPECT_EQ(DescriptorModelCode(descriptor), 2610u);
    close(pair[1]);
}

}  // namespace
