// The screen encoder as its user, the video relay of a link process, calls
// it. One encoder per connection, used only on the link thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct EncoderRect {
    int32_t x0, y0, x1, y1;  // x1 and y1 exclusive
};

class IScreenEncoder {
public:
    virtual ~IScreenEncoder() = default;

    // Binds the encoder to the segment's cell state map and frame buffer; the
    // sizes bound every mode the encoder accepts later. Throws an int when it
    // cannot be set up.
    virtual void Reset(uint8_t* cell_map, const uint8_t* frame_buffer, size_t cell_map_size,
                       size_t frame_buffer_size) = 0;
    // Applies the device's capability record (796 bytes); may clear feature
    // bits in it that it cannot serve.
    virtual void Init(std::span<uint8_t> capabilities) = 0;
    virtual void SetMode(uint32_t width, uint32_t height, uint32_t bits_per_pixel) = 0;
    // first + entries.size() must not exceed 256.
    virtual void SetPalette(uint32_t first, std::span<const uint32_t> entries) = 0;
    // `masks`: 256 bytes (two 128-byte planes), or empty to keep the shape.
    virtual void SetCursorShape(int32_t hot_x, int32_t hot_y, std::span<const uint8_t> masks) = 0;
    virtual void MoveCursor(int32_t x, int32_t y, bool store) = 0;
    virtual void AddDirtyRect(const EncoderRect& rect) = 0;
    // False when the copy is declined; the caller then marks the rectangle.
    virtual bool CopyRect(const EncoderRect& destination, int32_t source_x, int32_t source_y) = 0;
    // Writes the next packet of the cell stream; its length, 0 when there is
    // nothing to send.
    virtual int BuildPacket(std::span<uint8_t> out) = 0;
    // Writes the JPEG cells block (the whole message body) of the cells the
    // last BuildPacket gathered for JPEG; its length, 0 when there is none.
    // Cells whose block could not be made are marked to be sent again.
    virtual int BuildJpegCellsBlock(std::span<uint8_t> out) = 0;
    virtual void Release() = 0;
};

// An encoder that accepts everything and never has anything to send: the
// station segment's default without an encoder factory, and a base for test
// encoders.
class NullScreenEncoder : public IScreenEncoder {
public:
    void Reset(uint8_t*, const uint8_t*, size_t, size_t) override {}
    void Init(std::span<uint8_t>) override {}
    void SetMode(uint32_t, uint32_t, uint32_t) override {}
    void SetPalette(uint32_t, std::span<const uint32_t>) override {}
    void SetCursorShape(int32_t, int32_t, std::span<const uint8_t>) override {}
    void MoveCursor(int32_t, int32_t, bool) override {}
    void AddDirtyRect(const EncoderRect&) override {}
    bool CopyRect(const EncoderRect&, int32_t, int32_t) override { return false; }
    int BuildPacket(std::span<uint8_t>) override { return 0; }
    int BuildJpegCellsBlock(std::span<uint8_t>) override { return 0; }
    void Release() override {}
};
