#include "link/session/usb_attach.h"

#include <algorithm>

#include "sys/log.h"
#include "sys/run_program.h"

const char* RefuseUsbAttach(const std::string& tool, const std::string& peer_address, const std::string& bus_id) {
    if (tool.empty() || tool.front() != '/') return "the tool's path is not absolute";
    if (bus_id.empty()) return "the bus id is empty";
    // The tool would take it for an option.
    if (bus_id.front() == '-') return "the bus id begins with '-'";
    if (std::any_of(bus_id.begin(), bus_id.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
        return "the bus id holds control characters";
    }
    size_t line = tool.size() + 1 + std::char_traits<char>::length(kUsbipAttachOption) + 1 + peer_address.size() +
                  1 + bus_id.size();
    if (line > kMaxAttachCommandLine) return "the command line would be too long";
    return nullptr;
}

void RunUsbAttach(const std::string& tool, const std::string& peer_address, const std::string& bus_id) {
    if (const char* reason = RefuseUsbAttach(tool, peer_address, bus_id)) {
        HV_LOG(LOG_LEVEL_ERROR, "USB attach request of %s refused: %s", peer_address.c_str(), reason);
        return;
    }
    int status = run_program(tool, {kUsbipAttachOption, peer_address, bus_id});
    HV_LOG(LOG_LEVEL_DEBUG, "%s %s %s: status %d", tool.c_str(), kUsbipAttachOption, peer_address.c_str(), status);
}
