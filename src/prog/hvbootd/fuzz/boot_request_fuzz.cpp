// A datagram from any peer: the fields and the name stay inside the received
// bytes, and a named file never leaves the boot folder.
#include <cstddef>
#include <cstdint>

#include "boot_request.h"
#include "image_key.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const BootRequest request({data, size});
    const std::string_view name = request.Name();
    if (name.size() + kBootRequestNameAt > request.Length() && !name.empty()) __builtin_trap();
    (void)request.Offset();
    (void)request.Number();
    const std::optional<ImageKey> key = image_key_for(request);
    if (!key) return 0;
    const std::string file = image_file_name(*key);
    if (file.empty() || file.size() > kBootNameMaxBytes || file == "." || file == ".." ||
        file.find('/') != std::string::npos || file.find('\0') != std::string::npos)
        __builtin_trap();
    return 0;
}
