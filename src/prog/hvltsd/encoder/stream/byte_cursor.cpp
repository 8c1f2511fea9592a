/*
 * Maps a cell stream fault to a short fixed text. The switch has no default branch, so a compiler
 * can point out an enumerator that lacks a text.
 */
#include "cellstream/byte_cursor.h"

const char* cell_stream_fault_name(CellStreamFault fault)
{
    switch (fault) {
    case CellStreamFault::Truncated: return "truncated";
    case CellStreamFault::Overflow: return "overflow";
    case CellStreamFault::NoMode: return "no desktop mode";
    case CellStreamFault::OutOfGrid: return "out of grid";
    case CellStreamFault::PositionUnset: return "position unset";
    case CellStreamFault::NoPalette: return "no palette";
    case CellStreamFault::BadLength: return "bad length";
    case CellStreamFault::BadValue: return "bad value";
    case CellStreamFault::ReservedCode: return "reserved code";
    case CellStreamFault::UnknownCode: return "unknown code";
    case CellStreamFault::BadPackBits: return "bad PackBits data";
    case CellStreamFault::BadJpeg: return "bad JPEG cells block";
    }
    // Reached only when the value matches no enumerator above, for instance after a cast from a
    // number.
    return "unknown fault";
}
