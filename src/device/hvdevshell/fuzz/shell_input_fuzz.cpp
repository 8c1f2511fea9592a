// What reaches the device shell from outside under libFuzzer: the bytes of
// an event node's read, the sysfs texts of an input device, the server-list
// program's output and the group storage the device library fills. The
// first byte picks the reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "shell_profiles.h"
#include "shell_rules.h"

using namespace hvdevshell;

namespace {

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(trim_line(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const uint8_t kind = data[0] % 4;
    ++data;
    --size;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    switch (kind) {
    case 0: {
        const TurnInput turn = decode_events(data, size);
        if (turn.key < 0 || turn.key > 0xFFFF) __builtin_trap();
        break;
    }
    case 1: {
        const std::size_t half = size / 2;
        const auto head = head_of_input(text.substr(0, half), text.substr(half));
        if (head && (*head < 0 || *head >= kHeadCount)) __builtin_trap();
        break;
    }
    case 2: {
        const auto lines = split_lines(text);
        std::size_t rotation = size % 7;
        const std::size_t count = lines.size() + size % 3;
        if (count == 0) break;
        rotation %= count;
        const auto server = pick_server(lines, true, count, rotation);
        if (server && server->size() > 127) __builtin_trap();
        break;
    }
    default: {
        static hv_server_groups groups;
        std::memset(&groups, 0, sizeof groups);
        std::memcpy(&groups, data, std::min(size, sizeof groups));
        for (const std::string& server : selected_group_servers(groups))
            if (server.size() >= kServerNameSize) __builtin_trap();
        break;
    }
    }
    return 0;
}
