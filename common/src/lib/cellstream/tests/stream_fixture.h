// A writer and a decoder over the same capabilities, and a model of the
// screen that the test keeps itself, so that a round trip compares the
// decoder's frame with what the test meant to send.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "cellstream/byte_cursor.h"
#include "cellstream/cell_decoder.h"
#include "cellstream/cell_stream_writer.h"
#include "cellstream/encoder_caps.h"

inline EncoderSwitches switches_for(uint32_t feature_word, uint32_t extension_word = kExtensionShortForms,
                                    uint16_t cell_size = 0) {
    EncoderCaps caps{};
    caps.magic = kEncoderCapsMagic;
    caps.feature_word = feature_word;
    caps.extension_word = extension_word;
    caps.cell_size = cell_size;
    return derive_encoder_switches(caps);
}

class StreamFixture {
public:
    explicit StreamFixture(const EncoderSwitches& caps)
        : caps_(caps), writer_(caps.pack_3bit), decoder_(caps), out_(buffer_) {}

    CellStreamWriter& Writer() { return writer_; }
    CellByteWriter& Out() { return out_; }
    CellDecoder& Decoder() { return decoder_; }
    const EncoderSwitches& Caps() const { return caps_; }

    // Sends what was written as one message and starts a new one.
    CellDecodeResult Send() {
        std::vector<uint8_t> message(out_.Written().begin(), out_.Written().end());
        out_ = CellByteWriter(buffer_);
        return decoder_.DecodeMessage(message);
    }
    void SendOk() {
        const CellDecodeResult r = Send();
        ASSERT_TRUE(r.ok) << r.text << " at offset " << r.offset;
    }

    void SetMode(uint16_t width, uint16_t height, uint16_t bits) {
        writer_.WriteDesktopMode(out_, width, height, bits);
        SendOk();
        const DecodedFrame& f = decoder_.Frame();
        model_.assign(f.pixels.size(), 0);
    }

    // The expected screen, laid out like the decoder's frame.
    std::vector<uint8_t>& Model() { return model_; }
    std::span<uint8_t> ModelRow(unsigned x, unsigned y, unsigned row) {
        const DecodedFrame& f = decoder_.Frame();
        const size_t row_bytes = size_t(f.cell_size) * f.bytes_per_pixel;
        return std::span(model_).subspan((size_t(y) * f.cell_size + row) * f.pitch + x * row_bytes, row_bytes);
    }

private:
    EncoderSwitches caps_;
    CellStreamWriter writer_;
    CellDecoder decoder_;
    std::array<uint8_t, 65536> buffer_{};
    CellByteWriter out_;
    std::vector<uint8_t> model_;
};
