// A datagram from any peer through the block reply: whatever its offset and
// name, the reply is built inside its 1036 bytes from a small file and the
// patch stays in the first block.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "boot_replies.h"
#include "boot_request.h"
#include "image_file.h"

namespace {

// A boot folder with a few small files, made once.
const std::string& boot_folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/hvbootd-fuzz-XXXXXX";
        std::string path = mkdtemp(pattern) ? pattern : "/tmp";
        for (const char* name : {"image_0.bot", "image_1.bot", "update_0.bot", "a"}) {
            if (FILE* file = fopen((path + "/" + name).c_str(), "w")) {
                for (int i = 0; i < 2500; ++i) fputc(i & 0xFF, file);
                fclose(file);
            }
        }
        return path;
    }();
    static const bool cleaned_at_exit = [] {
        return std::atexit([] {
            std::error_code ignored;
            if (folder != "/tmp") std::filesystem::remove_all(folder, ignored);
        }) == 0;
    }();
    (void)cleaned_at_exit;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const BootRequest request({data, size});
    auto* image = new CImageFile;
    if (image->Open(request, boot_folder())) {
        BootBlockReply reply{};
        fill_block_reply(reply, request.Offset(), *image);
        if (request.Offset() >= image->GetSize()) {
            for (uint8_t byte : reply.data)
                if (byte != 0) __builtin_trap();
        }
        patch_boot_block(reply.data, 0x0100007F, 600, request.Name());
    }
    image->Release();
    return 0;
}
