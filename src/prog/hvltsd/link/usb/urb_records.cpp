/*
 * Converts between the flat request and result records and their structs, and turns a request into
 * a device message. BuildUrbMessage takes type, direction and endpoint from the pipe word of a
 * request that ReadUrbRequest has parsed, and draws bulk-out bytes or isochronous descriptors from
 * the data read behind the record. The functions keep no state between calls, and a size of 0
 * tells the caller that there is nothing to send.
 */
#include "link/usb/urb_records.h"

using linkwire::GetU32;
using linkwire::PutU32;

namespace {

constexpr size_t kResultIdOffset = 8;
constexpr size_t kResultFlagAOffset = 12;
constexpr size_t kResultFlagBOffset = 16;

// The result of GetU32 is not checked: the offsets passed in this file end at byte 20 or earlier,
// inside the 28-byte record.
uint32_t word_at(std::span<const uint8_t> bytes, size_t offset) {
    uint32_t value = 0;
    GetU32(bytes, offset, value);
    return value;
}

size_t build_iso_in(const UrbRequest& request, std::span<const uint8_t> data, uint8_t port, std::span<uint8_t> out) {
    using namespace linkwire;
    uint32_t count = 0;
    // Success proves that four bytes are there, so the subtraction in the next check cannot wrap;
    // dividing there, rather than multiplying the count, keeps a huge count from overflowing.
    if (!GetU32(data, 0, count)) return 0;
    // The descriptors must lie wholly in the data read behind the count.
    if (count > (data.size() - sizeof count) / kUsbIsoDescriptorSize) return 0;
    const size_t descriptors = size_t{count} * kUsbIsoDescriptorSize;
    const size_t size = kUsbIsoDescriptorsOffset + descriptors + kUsbTrailerSize;
    PutUsbTransferHead(out, size, kUsbIsochronousIn, request.urb_id, port, UrbEndpointAddress(request.pipe));
    PutU32(out, kUsbLengthOffset, request.length);
    PutU32(out, kUsbIsoCountOffset, count);
    PutU32(out, kUsbIsoLengthOffset, request.length);
    PutBytes(out, kUsbIsoDescriptorsOffset, data.subspan(sizeof count, descriptors));
    return size;
}

}  // namespace

UrbRequest ReadUrbRequest(const UrbRecord& record) {
    UrbRequest request;
    request.length = word_at(record, kUrbLengthOffset);
    request.pipe = word_at(record, kUrbPipeOffset);
    request.urb_id = word_at(record, kUrbIdOffset);
    // Offset 20 plus 8 bytes ends exactly at the record's end. The bytes are kept for every
    // transfer type, though only a control message uses them.
    std::copy_n(record.begin() + kUrbSetupOffset, kUrbSetupSize, request.setup.begin());
    return request;
}

UrbRecord MakeUrbRequestRecord(const UrbRequest& request) {
    // Starting from zeroes leaves bytes 12 to 19, which no request field covers, at 0.
    UrbRecord record{};
    PutU32(record, kUrbLengthOffset, request.length);
    PutU32(record, kUrbPipeOffset, request.pipe);
    PutU32(record, kUrbIdOffset, request.urb_id);
    std::copy(request.setup.begin(), request.setup.end(), record.begin() + kUrbSetupOffset);
    return record;
}

size_t BuildUrbMessage(const UrbRequest& request, std::span<const uint8_t> data, uint8_t port, std::span<uint8_t> out) {
    using namespace linkwire;
    // Device 5 with endpoint 2 gives 5 | 2 << 7 = 261. The direction is not in this value, so it
    // travels in the message type or the control direction word.
    const uint16_t endpoint = UrbEndpointAddress(request.pipe);
    const bool in = UrbDirectionIn(request.pipe);
    switch (UrbTransferOf(request.pipe)) {
    case UrbTransfer::kControl:
        PutUsbTransferHead(out, kUsbMessageSize, kUsbControl, request.urb_id, port, endpoint);
        // A control message has a fixed word in the general length field; the request's length
        // goes into a field of its own.
        PutU32(out, kUsbLengthOffset, kUsbControlWord);
        PutBytes(out, kUsbDataOffset, request.setup);
        PutU32(out, kUsbControlLengthOffset, request.length);
        PutU32(out, kUsbControlDirectionOffset, in ? 1 : 0);
        return kUsbMessageSize;
    case UrbTransfer::kBulk:
        if (in) {
            PutUsbTransferHead(out, kUsbMessageSize, kUsbBulkIn, request.urb_id, port, endpoint);
            PutU32(out, kUsbLengthOffset, request.length);
            return kUsbMessageSize;
        }
        // Checked before anything is written: length 512 with 100 bytes read gives 0, while
        // surplus data is allowed and left out.
        if (request.length > data.size()) return 0;
        PutUsbTransferHead(out, kUsbMessageSize + request.length, kUsbBulkOut, request.urb_id, port, endpoint);
        PutU32(out, kUsbLengthOffset, request.length);
        PutBytes(out, kUsbDataOffset, data.first(request.length));
        return kUsbMessageSize + request.length;
    case UrbTransfer::kInterrupt:
        PutUsbTransferHead(out, kUsbMessageSize, kUsbInterrupt, request.urb_id, port, endpoint);
        PutU32(out, kUsbLengthOffset, request.length);
        return kUsbMessageSize;
    case UrbTransfer::kIsochronous: return in ? build_iso_in(request, data, port, out) : 0;
    }
    return 0;
}

UrbRecord MakeUrbResultRecord(const UrbResult& result) {
    UrbRecord record{};
    PutU32(record, 0, result.value);
    PutU32(record, kResultIdOffset, result.urb_id);
    PutU32(record, kResultFlagAOffset, result.flag_a);
    PutU32(record, kResultFlagBOffset, result.flag_b);
    return record;
}

UrbResult ReadUrbResultRecord(const UrbRecord& record) {
    // The order must match the fields of UrbResult; since all are 32-bit words, a swap would still
    // compile.
    return {word_at(record, 0), word_at(record, kResultIdOffset), word_at(record, kResultFlagAOffset),
            word_at(record, kResultFlagBOffset)};
}
