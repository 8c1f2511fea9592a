// Lists the daemon's sessions from inside a sandbox, one line each:
// "<station id> <state> <display number> <display text>", through the local
// request protocol. Exit status 0, or 1 when the daemon gave no list.
#include <cstdio>
#include <cstring>
#include <vector>

#include "netapi/client/cli_tcp.h"
#include "records/session_record.h"

int main() {
    CliTcp client(std::chrono::milliseconds(3000));
    if (!client.Connect("127.0.0.1", 3581)) return 1;
    std::vector<uint8_t> buffer(64 * 1024);
    uint32_t length = 0;
    if (client.GetSessionRecords(0, buffer.data(), static_cast<uint32_t>(buffer.size()), &length) != 0) return 1;
    if (length < kSessionListHeaderSize) return 1;
    SessionListHeader header{};
    std::memcpy(&header, buffer.data(), sizeof header);
    for (uint32_t i = 0; i < header.record_count; ++i) {
        const size_t offset = header.header_size + size_t{i} * kSessionRecordSize;
        if (offset + kSessionRecordSize > length) return 1;
        SessionRecord record{};
        std::memcpy(&record, buffer.data() + offset, sizeof record);
        record.display_text[sizeof record.display_text - 1] = '\0';
        std::printf("%u %u %d %s\n", record.station_id, record.state, record.display_number, record.display_text);
    }
    return 0;
}
