// The session list reply as any peer could send it: read, filtered and
// printed in both forms.
#include <cstdio>
#include <optional>
#include <span>

#include "display_filter.h"
#include "records/session_list.h"
#include "terminal_print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = std::fopen("/dev/null", "w");
    const auto records = read_session_list(std::span<const uint8_t>(data, size));
    if (!records) return 0;
    const std::optional<std::string> filter = std::string(":1");
    for (const SessionRecord& record : *records) {
        if (display_selected(record, filter)) print_terminal_short(sink, record);
        print_terminal_verbose(sink, record, true);
    }
    return 0;
}
