// The audio slot's messages (`AudioSlotMessage`): u16 length of the whole
// body, u16 kind, "CMT ", payload. Shared by the server's link and the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "linkwire/byte_io.h"

namespace linkwire {

constexpr uint16_t kAudioData = 0x1F07;         // both ways: audio bytes
constexpr uint16_t kAudioFormat = 0x1F14;       // device: its recording format
constexpr uint16_t kAudioSourceState = 0x1F15;  // server: the source's use changed
constexpr uint16_t kAudioFlowReport = 0x2100;   // device: its buffered audio in KiB at offset 4

constexpr std::size_t kAudioHeaderSize = 8;
constexpr uint8_t kAudioTag[4] = {'C', 'M', 'T', ' '};
constexpr uint32_t kAudioSourceOn = 3;
constexpr uint32_t kAudioSourceOff = 0;
constexpr std::size_t kAudioSourceStateSize = 12;
// The format record: 5 u32 words; word 3 non-zero = source writing enabled.
constexpr std::size_t kAudioFormatRecordSize = 20;
constexpr std::size_t kAudioFormatEnabledWord = 12;
constexpr std::size_t kAudioFormatRecordOffset = 12;      // after the header and 4 bytes
constexpr std::size_t kAudioFormatShortRecordOffset = 8;  // the second form
constexpr std::size_t kAudioFlowReportValueOffset = 4;

// Writes the 8-byte header; `out` holds at least that.
inline void PutAudioHeader(std::span<uint8_t> out, uint16_t length, uint16_t kind) {
    PutU16(out, 0, length);
    PutU16(out, 2, kind);
    PutBytes(out, 4, kAudioTag);
}

inline std::vector<uint8_t> AudioMessage(uint16_t kind, std::span<const uint8_t> payload) {
    std::vector<uint8_t> body(kAudioHeaderSize + payload.size());
    PutAudioHeader(body, static_cast<uint16_t>(body.size()), kind);
    PutBytes(body, kAudioHeaderSize, payload);
    return body;
}

inline std::vector<uint8_t> AudioSourceStateMessage(uint32_t state) {
    uint8_t word[4];
    byteorder::store_le32(word, state);
    return AudioMessage(kAudioSourceState, word);
}

inline std::vector<uint8_t> AudioFlowReport(uint32_t buffered_kib) {
    std::vector<uint8_t> body(kAudioHeaderSize);
    PutU16(body, 0, static_cast<uint16_t>(body.size()));
    PutU16(body, 2, kAudioFlowReport);
    PutU32(body, kAudioFlowReportValueOffset, buffered_kib);
    return body;
}

// A device format message; `short_form`: the second form, whose second u16
// is the size - 2 and whose record starts at offset 8.
inline std::vector<uint8_t> AudioFormatMessage(bool source_enabled, bool short_form = false) {
    const std::size_t at = short_form ? kAudioFormatShortRecordOffset : kAudioFormatRecordOffset;
    std::vector<uint8_t> body(at + kAudioFormatRecordSize);
    PutU16(body, 0, kAudioFormat);
    if (short_form) {
        PutU16(body, 2, static_cast<uint16_t>(body.size() - 2));
    } else {
        PutAudioHeader(body, static_cast<uint16_t>(body.size()), kAudioFormat);
    }
    PutU32(body, at + kAudioFormatEnabledWord, source_enabled ? 1 : 0);
    return body;
}

// What a device's audio message asks of the server.
struct DeviceAudioMessage {
    enum class Kind { kIgnored, kMalformed, kAudio, kFormat, kFlowReport };
    Kind kind = Kind::kIgnored;
    std::span<const uint8_t> audio;  // kAudio
    bool source_enabled = false;     // kFormat
    uint32_t buffered_kib = 0;       // kFlowReport
};

inline DeviceAudioMessage Malformed() {
    DeviceAudioMessage message;
    message.kind = DeviceAudioMessage::Kind::kMalformed;
    return message;
}

// Reads a device's message; a body too short for what its kind carries is
// kMalformed. Other kinds are kIgnored.
inline DeviceAudioMessage ReadDeviceAudioMessage(std::span<const uint8_t> body) {
    using Kind = DeviceAudioMessage::Kind;
    DeviceAudioMessage message;
    uint16_t first = 0, kind = 0;
    if (!GetU16(body, 0, first) || !GetU16(body, 2, kind)) return Malformed();
    std::size_t record_at = 0;
    if (first == kAudioFormat && kind == body.size() - 2) {
        record_at = kAudioFormatShortRecordOffset;
    } else if (kind == kAudioFormat) {
        record_at = kAudioFormatRecordOffset;
    } else if (kind == kAudioData) {
        if (body.size() < kAudioHeaderSize) return Malformed();
        message.kind = Kind::kAudio;
        message.audio = body.subspan(kAudioHeaderSize);
        return message;
    } else if (kind == kAudioFlowReport) {
        if (!GetU32(body, kAudioFlowReportValueOffset, message.buffered_kib)) return Malformed();
        message.kind = Kind::kFlowReport;
        return message;
    } else {
        return message;
    }
    uint32_t enabled = 0;
    if (!GetU32(body, record_at + kAudioFormatEnabledWord, enabled)) return Malformed();
    message.kind = Kind::kFormat;
    message.source_enabled = enabled != 0;
    return message;
}

}  // namespace linkwire
