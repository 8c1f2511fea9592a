// What the console makes of a reply's byte arrays: the buffer fills, the
// record prefix and the readers of lists and texts, over any bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "records/record_list_reader.h"
#include "reply_fill.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const uint32_t count = size >= 4 ? static_cast<uint32_t>(data[0] | data[1] << 8) : 0;

    WideBuffer text(static_cast<uint32_t>(size % 7));
    fill_wide_buffer(text, bytes);
    ByteBuffer list(static_cast<uint32_t>(size % 5));
    fill_byte_buffer(list, bytes);
    TerminalInformationRecord record{};
    copy_received_prefix({reinterpret_cast<uint8_t*>(&record), sizeof record}, bytes);

    for (const StationSessionRecord& session : read_station_session_list(bytes, count)) {
        read_utf16_text(session.user_name);
    }
    read_terminal_information_list(bytes, count);
    read_utf16_text(bytes);
    return 0;
}
