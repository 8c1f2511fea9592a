// The records of a packet as a list of names, for tests that check what the
// encoder chose and in which order (the decoder checks the bytes themselves).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "byteorder/little_endian.h"
#include "cellstream/cell_stream_format.h"

inline std::vector<std::string> packet_records(std::span<const uint8_t> packet) {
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
            names.push_back("short " + std::to_string(h >> kShortGroupShift & 7));
            at += 2 + (h >> kShortFieldShift & kShortFieldMax);
            continue;
        }
        const uint8_t op = packet[at + 3];
        switch (op) {
        case kOpCursorPos: names.push_back("CURSOR_POS"); break;
        case kOpCursorShape: names.push_back("CURSOR_SHAPE"); break;
        case kOpPalette: names.push_back("PALETTE"); break;
        case kOpRect: names.push_back("RECT"); break;
        case kOpRep: names.push_back("REP " + std::to_string(packet[at + 4])); break;
        case kOpDesktopMode: names.push_back("DESKTOP_MODE"); break;
        case kOpSCopyRect: names.push_back("SCOPYRECT"); break;
        default: names.push_back("op " + std::to_string(op));
        }
        at += 2 + h;
    }
    return names;
}
