/*
 * Copies the datagram into a zero-filled fixed buffer, from which the fields and the name are then
 * read, so the sender's buffer is not needed afterwards.
 */
#include "boot_request.h"

#include <algorithm>
#include <cstring>

#include "byteorder/little_endian.h"

BootRequest::BootRequest(std::span<const uint8_t> datagram) : length_(std::min(datagram.size(), kBootRequestMaxBytes)) {
    std::copy_n(datagram.begin(), length_, bytes_.begin());
}

uint32_t BootRequest::Word(size_t at) const {
    // bytes_ is zero past length_, so a cut-off field reads as zero.
    return byteorder::load_le32(bytes_.data() + at);
}

// The view points into bytes_ and must not outlive this request.
std::string_view BootRequest::Name() const {
    if (length_ <= kBootRequestNameAt) return {};
    const char* begin = reinterpret_cast<const char*>(bytes_.data()) + kBootRequestNameAt;
    const size_t available = length_ - kBootRequestNameAt;
    const void* end = std::memchr(begin, 0, available);
    return {begin, end ? static_cast<const char*>(end) - begin : available};
}
