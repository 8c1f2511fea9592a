/*
 * Connects, fetches the session list with one request, checks and parses it, then filters and
 * prints record by record. Each failure returns before the first line is printed, so a bad reply
 * leaves no partial output.
 */
#include "terminfo.h"

#include <vector>

#include "display_filter.h"
#include "netapi/client/cli_tcp.h"
#include "records/session_list.h"
#include "terminal_print.h"

int run_terminfo(const TermInfoOptions& options, int port, FILE* out, std::chrono::milliseconds reply_timeout) {
    CliTcp client(reply_timeout);
    if (!client.Connect(options.address.c_str(), port)) return 0;
    std::vector<uint8_t> buffer(kTermInfoBufferSize);
    uint32_t length = 0;
    if (client.GetSessionRecords(0, buffer.data(), kTermInfoBufferSize, &length) != 0) return 0;
    // Must come before the copy below, whose end iterator would otherwise lie past the buffer; a
    // length equal to the buffer's size passes.
    if (length > buffer.size()) return 0;
    // The data alone, in a block of exactly its length: a sanitizer then
    // sees any read past the reply.
    const std::vector<uint8_t> reply(buffer.begin(), buffer.begin() + length);
    const std::optional<std::vector<SessionRecord>> records = read_session_list(reply);
    if (!records) return 0;
    for (const SessionRecord& record : *records) {
        if (!display_selected(record, options.display_filter)) continue;
        if (options.verbose) {
            print_terminal_verbose(out, record, !options.address_given);
        } else {
            print_terminal_short(out, record);
        }
    }
    return 0;
}
