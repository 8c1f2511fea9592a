// Requests of the host controller turned into messages for the device, as
// the device reads them.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "link/usb/urb_records.h"

namespace {

using namespace linkwire;

uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value = 0;
    GetU32(bytes, offset, value);
    return value;
}

uint16_t u16_at(const std::vector<uint8_t>& bytes, size_t offset) {
    uint16_t value = 0;
    GetU16(bytes, offset, value);
    return value;
}

// Counts 1, 2, 3 and so on, wrapping from 255 to 0 in long data. Neighbouring bytes differ, so a
// copy shifted by one byte does not compare equal.
std::vector<uint8_t> counting(size_t size) {
    std::vector<uint8_t> data(size);
    std::iota(data.begin(), data.end(), uint8_t{1});
    return data;
}

// The data of an isochronous request: the count, then its descriptors.
std::vector<uint8_t> iso_data(uint32_t count, size_t descriptors_present) {
    // The count and the descriptors present are set apart from each other, so a case can claim
    // more than it carries: iso_data(4, 3) says 4 and holds 3. The fill byte is not zero, which
    // keeps descriptors distinct from a zero trailer.
    std::vector<uint8_t> data(4 + descriptors_present * kUsbIsoDescriptorSize, 0xD5);
    PutU32(data, 0, count);
    return data;
}

// `data` is separate from the request's length so that the two can disagree. For a size of 0 the
// type and the word are not looked at.
struct BuildCase {
    const char* what;
    UrbRequest request;
    std::vector<uint8_t> data;
    size_t size;  // 0: no message
    uint16_t type;
    uint32_t word_at_12;  // n, or 17 for control
};

constexpr uint32_t kDevice = 5, kEndpoint = 3;
// The device is in the low 7 bits and the endpoint above them: 5 | 3 << 7 is 5 + 384 = 389.
constexpr uint16_t kEndpointAddress = kDevice | kEndpoint << 7;

// The setup bytes go into every request, whatever its transfer type. The default id is the value
// the table test looks for in each message.
UrbRequest request(UrbTransfer transfer, bool in, uint32_t length, uint32_t id = 0x77) {
    UrbRequest r;
    r.length = length;
    r.pipe = MakeUrbPipe(transfer, in, kDevice, kEndpoint);
    r.urb_id = id;
    r.setup = {0x80, 6, 0, 1, 0, 0, 0x12, 0};
    return r;
}

TEST(UrbMessage, EachTransferTypeBecomesItsMessage) {
    // A message without data takes 33 bytes, 16 of head and 17 of trailer, so 100 bytes of bulk
    // data make 133 and 65536 make 65569. Three isochronous descriptors add 48 to a fixed 53. The
    // refused cases claim more than their data holds, lack the count, or ask for isochronous out.
    const BuildCase cases[] = {
        {"bulk in of 512", request(UrbTransfer::kBulk, true, 512), {}, 33, kUsbBulkIn, 512},
        {"bulk out with its data", request(UrbTransfer::kBulk, false, 100), counting(100), 133, kUsbBulkOut, 100},
        {"bulk out longer than read", request(UrbTransfer::kBulk, false, 101), counting(100), 0, 0, 0},
        {"bulk out of a whole transfer", request(UrbTransfer::kBulk, false, 65536), counting(65536), 65569, kUsbBulkOut,
         65536},
        {"control in", request(UrbTransfer::kControl, true, 18), {}, 33, kUsbControl, kUsbControlWord},
        {"interrupt in", request(UrbTransfer::kInterrupt, true, 8), {}, 33, kUsbInterrupt, 8},
        {"interrupt out", request(UrbTransfer::kInterrupt, false, 8), {}, 33, kUsbInterrupt, 8},
        {"isochronous in, 3 packets", request(UrbTransfer::kIsochronous, true, 3072), iso_data(3, 3), 53 + 48,
         kUsbIsochronousIn, 3072},
        {"isochronous in, count beyond the data", request(UrbTransfer::kIsochronous, true, 3072), iso_data(4, 3), 0, 0,
         0},
        {"isochronous in, huge count", request(UrbTransfer::kIsochronous, true, 3072), iso_data(0xFFFFFFFF, 1), 0, 0,
         0},
        {"isochronous in without a count", request(UrbTransfer::kIsochronous, true, 3072), {1, 2}, 0, 0, 0},
        {"isochronous out", request(UrbTransfer::kIsochronous, false, 3072), iso_data(1, 1), 0, 0, 0},
    };
    for (const BuildCase& c : cases) {
        // Filled with 0xEE so that the zeros checked below must have been written by the builder.
        std::vector<uint8_t> out(kUsbMaxMessage, 0xEE);
        const size_t size = BuildUrbMessage(c.request, c.data, 2, out);
        // Ends the test on a wrong size, since the reads below depend on it.
        ASSERT_EQ(size, c.size) << c.what;
        if (size == 0) continue;
        out.resize(size);
        EXPECT_EQ(u16_at(out, kUsbTypeOffset), c.type) << c.what;
        EXPECT_EQ(u16_at(out, 2), 0) << c.what;
        EXPECT_EQ(u32_at(out, kUsbIdOffset), 0x77u) << c.what;
        EXPECT_EQ(out[kUsbPortOffset], 2) << c.what;
        EXPECT_EQ(out[kUsbPortMarkOffset], 255) << c.what;
        EXPECT_EQ(u16_at(out, kUsbEndpointOffset), kEndpointAddress) << c.what;
        EXPECT_EQ(u32_at(out, kUsbLengthOffset), c.word_at_12) << c.what;
        // Every message ends in 17 zero bytes (control: its direction word, then one).
        const size_t trailer = c.type == kUsbControl ? 1 : kUsbTrailerSize;
        // The control case is an in transfer with a direction word of 1, so only the byte after
        // that word can be held to zero. For the others all 17 are checked: bytes 116 to 132 of a
        // 133-byte message.
        for (size_t i = size - trailer; i < size; ++i) EXPECT_EQ(out[i], 0) << c.what << " byte " << i;
    }
}

TEST(UrbMessage, FieldsBehindTheHeadCarryTheRequest) {
    std::vector<uint8_t> out(kUsbMaxMessage);
    const UrbRequest control = request(UrbTransfer::kControl, true, 18);
    BuildUrbMessage(control, {}, 0, out);
    EXPECT_TRUE(std::equal(control.setup.begin(), control.setup.end(), out.begin() + kUsbDataOffset));
    EXPECT_EQ(u32_at(out, kUsbControlLengthOffset), 18u);
    EXPECT_EQ(u32_at(out, kUsbControlDirectionOffset), 1u);
    // The build before left a 1 in the direction word of the same buffer, so reading 0 shows that
    // the word is written for out transfers too.
    BuildUrbMessage(request(UrbTransfer::kControl, false, 0), {}, 0, out);
    EXPECT_EQ(u32_at(out, kUsbControlDirectionOffset), 0u);

    const std::vector<uint8_t> data = counting(100);
    BuildUrbMessage(request(UrbTransfer::kBulk, false, 100), data, 0, out);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin() + kUsbDataOffset));

    std::vector<uint8_t> iso = iso_data(2, 2);
    // Gives the descriptors counting bytes and leaves the count in the first 4 alone, as it
    // travels in a field of its own.
    std::iota(iso.begin() + 4, iso.end(), uint8_t{9});
    BuildUrbMessage(request(UrbTransfer::kIsochronous, true, 2000), iso, 0, out);
    EXPECT_EQ(u32_at(out, kUsbIsoCountOffset), 2u);
    // The buffer still holds the bulk data of the previous build here, so these zero words must
    // have been written.
    EXPECT_EQ(u32_at(out, 20), 0u);
    EXPECT_EQ(u32_at(out, 24), 0u);
    EXPECT_EQ(u32_at(out, kUsbIsoLengthOffset), 2000u);
    EXPECT_EQ(u32_at(out, 32), 0u);
    EXPECT_TRUE(std::equal(iso.begin() + 4, iso.end(), out.begin() + kUsbIsoDescriptorsOffset));
}

TEST(UrbRecords, RecordsKeepTheirPublishedOffsets) {
    // Written from the record's table, not from the builders under test.
    UrbRecord raw{};
    raw[0] = 0x00, raw[1] = 0x02;  // length 512
    // Pipe 0xC0018580: bulk, in, device 5, endpoint 3.
    raw[4] = 0x80, raw[5] = 0x85, raw[6] = 0x01, raw[7] = 0xC0;
    raw[8] = 0x2A;                   // id 42
    raw[20] = 0xA1, raw[27] = 0x7F;  // setup
    const UrbRequest request = ReadUrbRequest(raw);
    EXPECT_EQ(request.length, 512u);
    // 0xC0018580 taken apart: the top two bits are the bulk type, 0x80 is the direction in, 0x500
    // is device 5 shifted by 8, and 0x18000 is endpoint 3 shifted by 15.
    EXPECT_EQ(UrbTransferOf(request.pipe), UrbTransfer::kBulk);
    EXPECT_TRUE(UrbDirectionIn(request.pipe));
    EXPECT_EQ(UrbEndpointAddress(request.pipe), kDevice | 3 << 7);
    EXPECT_EQ(request.urb_id, 42u);
    // Only the first and last setup bytes were set, which pins both ends of the field at 20 and
    // 27.
    EXPECT_EQ(request.setup[0], 0xA1);
    EXPECT_EQ(request.setup[7], 0x7F);
    // The way back must give the same 28 bytes, including the zeros in the bytes that were not
    // set.
    EXPECT_EQ(MakeUrbRequestRecord(request), raw);

    const UrbRecord result = MakeUrbResultRecord({100, 42, 1, 1});
    // The value is at 0, the id at 8 and the two flags at 12 and 16; all other bytes are zero.
    const UrbRecord expected = {100, 0, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(result, expected);
}

}  // namespace
