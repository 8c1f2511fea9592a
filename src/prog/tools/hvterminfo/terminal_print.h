// The two output forms of hvterminfo, one SessionRecord at a time. Every
// line ends with a newline and is flushed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "records/session_record.h"

const char* station_state_name(uint32_t state);

// A text of the record, cut at its field's end; bytes below 0x20 and 0x7F
// become '?', so a device cannot drive the reader's terminal.
template <size_t N>
std::string printable_field(const char (&field)[N]);

void print_terminal_short(FILE* out, const SessionRecord& record);
void print_terminal_verbose(FILE* out, const SessionRecord& record, bool assigned_devices_line);

namespace terminal_print_detail {
std::string printable(const char* field, size_t size);
}

template <size_t N>
std::string printable_field(const char (&field)[N]) {
    return terminal_print_detail::printable(field, N);
}
