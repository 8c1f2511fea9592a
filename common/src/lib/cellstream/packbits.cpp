/*
 * Walks the input run by run and keeps the bytes of short runs back as an open literal, which is
 * written when a long run starts, when it passes 128 bytes or when the input ends.
 */
#include "cellstream/packbits.h"

#include "cellstream/byte_cursor.h"

namespace {

constexpr size_t kMaxItem = 128;
constexpr size_t kMinRun = 3;

// Stops at 128, so 130 equal bytes become one full repeat item and two literal bytes.
size_t run_length_at(std::span<const uint8_t> in, size_t at) {
    size_t n = 1;
    while (at + n < in.size() && n < kMaxItem && in[at + n] == in[at]) ++n;
    return n;
}

void flush_literal(std::span<const uint8_t> literal, CellByteWriter& out) {
    // A control byte for an empty literal would wrap to 0xFF, which means a repeat of two.
    if (literal.empty()) return;
    out.U8(uint8_t(literal.size() - 1));
    out.Bytes(literal);
}

}  // namespace

void packbits_encode(std::span<const uint8_t> in, CellByteWriter& out) {
    size_t literal_start = 0;
    size_t at = 0;
    while (at < in.size()) {
        const size_t run = run_length_at(in, at);
        if (run >= kMinRun) {
            flush_literal(in.subspan(literal_start, at - literal_start), out);
            // A run of 10 gives 1 - 10 = -9, stored as 0xF7.
            out.U8(uint8_t(int8_t(1 - int(run))));
            out.U8(in[at]);
            at += run;
            literal_start = at;
            continue;
        }
        at += run;
        // A literal item is cut at 128 bytes; the rest starts the next one.
        while (at - literal_start > kMaxItem) {
            flush_literal(in.subspan(literal_start, kMaxItem), out);
            literal_start += kMaxItem;
        }
    }
    while (literal_start < in.size()) {
        const size_t n = std::min(kMaxItem, in.size() - literal_start);
        flush_literal(in.subspan(literal_start, n), out);
        literal_start += n;
    }
}
