#include "link/session/session_program.h"

#include <cstring>
#include <string>

#include "link/handshake/descriptor_text.h"

namespace {

constexpr size_t kBlockChars = linkwire::kOptionalBlockChars - 1;  // 259

// The folder as the start of a path: a blank cuts it (see below); without
// one a '/' joins it to the program.
std::string folder_prefix(std::string folder) {
    for (char& c : folder) {
        if (c == '\\') c = '/';
    }
    const size_t blank = folder.find(' ');
    if (blank == std::string::npos) {
        if (folder.size() >= 2 && folder.back() != '/') folder += '/';
        return folder;
    }
    if (blank == 0) return " ";
    if (folder[blank - 1] == '/') return folder.substr(0, blank);
    return folder.substr(0, blank) + '/';
}

}  // namespace

size_t session_program_path(const linkwire::ClientDescriptor* descriptor, char* out) {
    if (!descriptor || !out) return 0;
    out[0] = '\0';
    const std::string folder = DescriptorText(descriptor->block_a, kBlockChars);
    // A drive letter names no folder of this host.
    if (folder.find(':') != std::string::npos) return 0;
    std::string path = folder_prefix(folder);
    if (path == " ") path.clear();
    path += DescriptorText(descriptor->block_b, kBlockChars);
    path = path.substr(0, path.find(' '));
    const size_t length = std::min(path.size(), kSessionProgramPathSize - 1);
    std::memcpy(out, path.data(), length);
    out[length] = '\0';
    return length;
}
