/*
 * Gives each fault code a fixed phrase for messages; the strings are literals, so the pointer
 * stays valid and is not freed.
 */
#include "cellstream/byte_cursor.h"

const char* cell_stream_fault_name(CellStreamFault fault) {
    switch (fault) {
    case CellStreamFault::kTruncated: return "truncated";
    case CellStreamFault::kOverflow: return "overflow";
    case CellStreamFault::kNoMode: return "no desktop mode";
    case CellStreamFault::kOutOfGrid: return "out of grid";
    case CellStreamFault::kPositionUnset: return "position unset";
    case CellStreamFault::kNoPalette: return "no palette";
    case CellStreamFault::kBadLength: return "bad length";
    case CellStreamFault::kBadValue: return "bad value";
    case CellStreamFault::kReservedCode: return "reserved code";
    case CellStreamFault::kUnknownCode: return "unknown code";
    case CellStreamFault::kBadPackBits: return "bad PackBits data";
    case CellStreamFault::kBadJpeg: return "bad JPEG cells block";
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // about an unnamed new fault.
    return "unknown fault";
}
