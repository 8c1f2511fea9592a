// The records of a packet as a list of names, for tests that check what the
// encoder chose and in which order (the decoder checks the bytes themselves).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "byteorder/little_endian.h"
#include "cellstream/cell_stream_format.h"

// What the length of the short records whose header does not give it follows from.
struct RecordContext {
    unsigned depth = 2;  // bytes per palette colour
    bool pack_3bit = false;
};

// Bytes after H of a group 5, 6 or 7 record; F is the 6-bit field.
inline size_t short_record_length(std::span<const uint8_t> record, unsigned group, unsigned field,
                                  const RecordContext& context) {
    const uint8_t flags = record[0] & kShortFlagsMask;
    const size_t c = ((flags & kFlagX) ? 1 : 0) + ((flags & kFlagY) ? 1 : 0);
    if (group == kGroupYuvOrJpeg)
        return c + ((flags & kYuvFlagPackBits) ? 1 + size_t(record.size() > 2 + c ? record[2 + c] : 0) : kYuvCellBytes);
    const unsigned code = flags & kFlagColourCountMask;
    const unsigned bits = code == 3 && !context.pack_3bit ? 4 : code == 3 ? 3 : code == 4 ? 4 : code;
    const size_t indices = bits == 3 ? 24 : 64 * bits / 8;
    return c + indices + (group == kGroupOp3CellCompressed ? size_t(field + 1) * context.depth : 0);
}

inline std::vector<std::string> packet_records(std::span<const uint8_t> packet, const RecordContext& context = {}) {
    std::vector<std::string> names;
    size_t at = 0;
    while (at + 2 <= packet.size()) {
        const uint16_t h = byteorder::load_le16(packet.data() + at);
        if (h == kHeaderShortRep) {
            names.push_back("REP " + std::to_string(packet[at + 2]));
            at += kShortRepRecordSize;
            continue;
        }
        if (h & kShortFormBit) {
            const unsigned group = h >> kShortGroupShift & 7, field = h >> kShortFieldShift & kShortFieldMax;
            names.push_back("short " + std::to_string(group));
            at += 2 + (group >= kGroupOp3CellCompressed ? short_record_length(packet.subspan(at), group, field, context)
                                                        : field);
            continue;
        }
        const uint8_t op = packet[at + 3];
        switch (op) {
        case kOpCursorPos: names.push_back("CURSOR_POS"); break;
        case kOpCursorShape: names.push_back("CURSOR_SHAPE"); break;
        case kOpPalette: names.push_back("PALETTE"); break;
        case kOpRect: names.push_back("RECT"); break;
        case kOpRectCompressed: names.push_back("RECT_COMPRESSED"); break;
        case kOpRep: names.push_back("long REP " + std::to_string(packet[at + 4])); break;
        case kOpDesktopMode: names.push_back("DESKTOP_MODE"); break;
        case kOpSCopyRect: names.push_back("SCOPYRECT"); break;
        default: names.push_back("op " + std::to_string(op));
        }
        at += 2 + h;
    }
    return names;
}
