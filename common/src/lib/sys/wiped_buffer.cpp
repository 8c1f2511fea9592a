/*
 * Provides the wipe used by the buffers and the assignments between byte and 16-bit buffers. The
 * overloads taking a buffer forward to those taking a pointer and count, which size the
 * destination before copy_units fills it.
 */
#include "sys/wiped_buffer.h"

#include <string.h>

#include "sys/width_copy.h"

void wipe_bytes(void* bytes, size_t size) { explicit_bzero(bytes, size); }

void assign_units(ByteBuffer& destination, const uint16_t* source, uint32_t count) {
    destination.Resize(count);
    copy_units(destination.Data(), source, count, 1, 2);
}

void assign_units(ByteBuffer& destination, const WideBuffer& source) {
    assign_units(destination, source.Data(), source.Count());
}

void assign_units(WideBuffer& destination, const uint8_t* source, uint32_t count) {
    destination.Resize(count);
    copy_units(destination.Data(), source, count, 2, 1);
}

void assign_units(WideBuffer& destination, const ByteBuffer& source) {
    assign_units(destination, source.Data(), source.Count());
}
