/*
 * Turns the picture in the shared stream area into message bodies for the stream slot. Each grab
 * reads the picture's fields anew, lets TakePicture compress or copy the picture behind the room
 * left for the lead, and then fills in the lead, whose length field needs the resulting size. With
 * header reuse, GrabFrame also compares the JPEG's first 623 bytes with the saved ones and leaves
 * most of them out when they are equal. That makes its calls depend on each other: a short frame
 * relies on the last full one.
 */
#include "link/session/hts_grabber.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "streaming/streaming_settings.h"
#include "sys/log.h"

namespace {

constexpr uint32_t kScaledFrameMark = 0x38000711;
constexpr uint32_t kUnscaledFrameKind = 0x50200;
constexpr uint32_t kUnscaledFrameFlags = 0x1010000;
constexpr uint32_t kHeaderReused = 0xFFFFFFFF;
// The short form keeps the JPEG from here on, behind the reuse word.
constexpr size_t kReuseWordOffset = kSavedJpegHeaderSize - 4;
constexpr int kReuseQuality = 30;
// The JPEG library's own bound on a side; past it the library fails with a
// line of its own on every try.
constexpr uint32_t kLargestJpegSide = JPEG_MAX_DIMENSION;

// Copies bytewise because offsets need not be aligned: a reused header puts the frame at offset
// 619. Nothing is checked here, so the caller must have four bytes at `offset`.
void Put(std::span<uint8_t> buffer, size_t offset, uint32_t value) {
    std::memcpy(buffer.data() + offset, &value, sizeof value);
}

// The edge of a target rectangle, wrapping as the device reads it.
uint32_t Edge(int32_t origin, int32_t size) { return static_cast<uint32_t>(origin) + static_cast<uint32_t>(size); }

}  // namespace

HTSGrabber::HTSGrabber(std::span<uint8_t> area, bool header_reuse, const std::string& korrel_conf)
    : area_(area), header_reuse_(header_reuse) {
    const StreamingSettings settings =
        streaming_settings_attach(area_.first(std::min(area_.size(), kStreamAreaSettingsSize)), korrel_conf);
    const int32_t* value = settings.value;
    // A negative limit counts as 0; cast directly it would become a huge size.
    max_compressed_ = static_cast<size_t>(std::max(value[kStreamingMaxCompressed], 0));
    compressor_ = std::make_unique<JPGCompressor>();
    // Header reuse works only while the leading bytes stay equal, and a JPEG keeps its
    // quantisation tables there, which change with the quality. So dynamic quality is off in this
    // mode and a constant takes the place of the configured default.
    if (header_reuse_)
        compressor_->Init(false, value[kStreamingMaxQuality], kReuseQuality, value[kStreamingMaxCompressed]);
    else
        compressor_->Init(value[kStreamingDynamicQuality] != 0, value[kStreamingMaxQuality],
                          value[kStreamingDefQuality], value[kStreamingMaxCompressed]);
}

// A limit of 100000 gives 100068. That covers both layouts: a scaled frame adds 64 bytes, an
// unscaled one 56 in front and 4 behind.
size_t HTSGrabber::MaxBody() const { return max_compressed_ + kScaledFrameLead + 4; }

// A result of 0 means that there is nothing to send; both grabs then return 0 before they write a
// lead.
size_t HTSGrabber::TakePicture(const StreamPicture& picture, std::span<uint8_t> out) {
    const std::span<const uint8_t> bytes = StreamPictureBytes(picture, area_);
    if (bytes.empty()) {
        log_throttled(refused_pictures_, LOG_LEVEL_ERROR,
                      "stream: picture %ux%u (length %u) does not fit the stream area, refused", picture.width,
                      picture.height, picture.length);
        return 0;
    }
    // A precompressed picture is copied as it is, whole or not at all. The side limit below
    // concerns only what the JPEG library has to encode.
    if (picture.precompressed) {
        if (bytes.size() > out.size()) {
            log_throttled(refused_pictures_, LOG_LEVEL_ERROR, "stream: precompressed picture of %zu bytes refused",
                          bytes.size());
            return 0;
        }
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return bytes.size();
    }
    if (picture.width > kLargestJpegSide || picture.height > kLargestJpegSide) {
        log_throttled(refused_pictures_, LOG_LEVEL_ERROR, "stream: picture %ux%u has a side past %u, refused",
                      picture.width, picture.height, kLargestJpegSide);
        return 0;
    }
    // This word lies in the shared area; the compressor gets its address, not a copy of its value.
    auto* busy = reinterpret_cast<uint32_t*>(area_.data() + kStreamAreaLockOffset);
    const int n = compressor_->Compress(kJpegSpaceYCbCr, static_cast<int>(picture.colour_space), out, bytes,
                                        static_cast<int>(picture.width), static_cast<int>(picture.height), busy);
    // Negative results become 0 too, so that a failure cannot turn into a huge length.
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t HTSGrabber::GrabFrame(std::span<uint8_t> buffer, size_t& header_offset) {
    // Set before the first return, so the caller has a defined offset even when nothing was
    // grabbed.
    header_offset = 0;
    const std::optional<StreamPicture> picture = ReadStreamFields(area_);
    if (!picture || buffer.size() <= kScaledFrameLead) return 0;
    const std::span<uint8_t> jpeg = buffer.subspan(kScaledFrameLead);
    const size_t n = TakePicture(*picture, jpeg);
    if (n == 0) return 0;
    // A shorter JPEG has no full header to compare. It goes out whole and leaves the saved header
    // as it was.
    if (header_reuse_ && n >= kSavedJpegHeaderSize) {
        // The saved header starts as zeros while a JPEG starts with FF D8, so the first one is
        // sent whole and saved.
        if (std::equal(saved_header_.begin(), saved_header_.end(), jpeg.begin())) {
            header_offset = kReuseWordOffset;
            // The word replaces JPEG bytes 619 to 622. The 64-byte lead then starts at buffer
            // offset 619 and ends at 683, exactly where this word lies, overwriting only header
            // bytes that are left out.
            Put(jpeg, kReuseWordOffset, kHeaderReused);
        } else {
            std::copy_n(jpeg.begin(), kSavedJpegHeaderSize, saved_header_.begin());
        }
    }
    const std::span<uint8_t> frame = buffer.subspan(header_offset);
    Put(frame, 0, kScaledFrameMark);
    // Counts what follows the first eight bytes. A JPEG of 10000 bytes with a reused header gives
    // 10000 - 619 + 56 = 9437, and the function returns 9445.
    Put(frame, 4, static_cast<uint32_t>(n - header_offset + 56));
    Put(frame, 8, picture->stream_id);
    std::memset(frame.data() + 12, 0, 48);
    Put(frame, 60, kScaledFrameMark);
    return n - header_offset + kScaledFrameLead;
}

size_t HTSGrabber::GrabUnscaled(std::span<uint8_t> buffer) {
    const std::optional<StreamPicture> picture = ReadStreamFields(area_);
    // Room for the 56-byte lead, the closing word and at least one picture byte.
    if (!picture || buffer.size() <= kUnscaledFrameLead + 4) return 0;
    // The last four bytes are held back, so the closing zero word fits even when the picture fills
    // the rest.
    const size_t n = TakePicture(*picture, buffer.subspan(kUnscaledFrameLead, buffer.size() - kUnscaledFrameLead - 4));
    if (n == 0) return 0;
    // Clears the words at 12 to 31, which are not set below.
    std::memset(buffer.data(), 0, kUnscaledFrameLead);
    Put(buffer, 0, kUnscaledFrameKind);
    Put(buffer, 4, static_cast<uint32_t>(n));
    Put(buffer, 8, kUnscaledFrameFlags);
    Put(buffer, 32, 1);
    Put(buffer, 36, 1);
    Put(buffer, 40, static_cast<uint32_t>(picture->target_x));
    Put(buffer, 44, static_cast<uint32_t>(picture->target_y));
    // Edges are sent, not sizes: x 100 with width 640 gives 740.
    Put(buffer, 48, Edge(picture->target_x, picture->target_width));
    Put(buffer, 52, Edge(picture->target_y, picture->target_height));
    Put(buffer, kUnscaledFrameLead + n, 0);
    // The lead and the closing word: a picture of 1000 bytes makes a body of 1060.
    return n + 60;
}

// `buffer` must hold 48 bytes. Without a readable picture the header is still built, from a
// default StreamPicture.
size_t HTSGrabber::BuildStreamHeader(std::span<uint8_t> buffer) {
    const StreamPicture picture = ReadStreamFields(area_).value_or(StreamPicture{});
    // Compared in 64 bits because the height is unsigned and its negation would wrap. With height
    // 480, y = -481 counts as above and -480 does not.
    const bool above = int64_t{picture.target_y} < -int64_t{picture.height};
    Put(buffer, 0, above ? kStreamHeaderKindAbove : kStreamHeaderKind);
    Put(buffer, 4, kStreamHeaderSize);
    Put(buffer, 8, picture.stream_id);
    Put(buffer, 12, picture.value_a);
    Put(buffer, 16, picture.value_b);
    Put(buffer, 20, picture.width);
    Put(buffer, 24, picture.height);
    Put(buffer, 28, static_cast<uint32_t>(picture.target_x));
    Put(buffer, 32, static_cast<uint32_t>(picture.target_y));
    Put(buffer, 36, Edge(picture.target_x, picture.target_width));
    Put(buffer, 40, Edge(picture.target_y, picture.target_height));
    Put(buffer, 44, picture.format == kStreamFormatReplaced ? kStreamFormatSent : picture.format);
    return kStreamHeaderSize;
}

size_t HTSGrabber::BuildStreamControl(std::span<uint8_t> buffer, uint32_t a, uint32_t b, uint32_t c, uint32_t value) {
    // A `value` of 0 stands for the current picture's stream id, so a literal 0 goes out only when
    // that id is 0 as well.
    if (value == 0) value = ReadStreamFields(area_).value_or(StreamPicture{}).stream_id;
    // `a` fills the lowest byte, `b` the next and `c` the highest; bits 16 to 23 stay zero. For 1,
    // 2 and 3 the word is 0x03000201.
    Put(buffer, 0, (a & 0xFF) | ((b << 8) & 0xFFFF) | (c << 24));
    Put(buffer, 4, value);
    return kStreamControlSize;
}
