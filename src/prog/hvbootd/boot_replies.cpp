/*
 * Fills reply records in place, storing integers little-endian but copying the server's address
 * byte for byte. patch_boot_block overwrites parts of a block's data, so it has to run after
 * fill_block_reply, whose read clears and refills all 1024 bytes. The image list is built
 * separately, straight from the directory.
 */
#include "boot_replies.h"

#include <dirent.h>
#include <endian.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "image_file.h"

// The product needs 64 bits: offset 3000000000 of size 4000000000 gives 300000000000 / 4000000000
// = 75.
uint32_t block_percent(uint32_t offset, uint32_t size) {
    if (size == 0) return 0;
    return static_cast<uint32_t>(uint64_t{offset} * 100 / size);
}

void fill_block_reply(BootBlockReply& reply, uint32_t offset, const CImageFile& image) {
    reply.offset = htole32(offset);
    reply.size = htole32(image.GetSize());
    reply.percent = htole32(block_percent(offset, image.GetSize()));
    // A failed read leaves zeros, which the device sees as a hole; the
    // reply still tells it where it stands.
    (void)image.ReadAt(offset, reply.data);
}

void patch_boot_block(std::span<uint8_t, kBootBlockBytes> data, uint32_t local_address, uint32_t sequence,
                      std::string_view server_name) {
    auto put = [&](size_t at, uint32_t value) {
        const uint32_t le = htole32(value);
        std::memcpy(data.data() + at, &le, sizeof le);
    };
    put(kPatchMarkAt, kPatchMark);
    put(kPatchZeroAt, 0);
    put(kPatchZeroAt + 4, 0);
    std::memcpy(data.data() + kPatchAddressAt, &local_address, 4);
    put(kPatchSequenceAt, sequence);
    std::memcpy(data.data() + kPatchAddressAgainAt, &local_address, 4);
    std::fill_n(data.data() + kPatchNameAt, kPatchNameBytes, 0);
    // Without a zero byte, find returns npos and the limit of 15 applies, so the last of the 16
    // cleared bytes stays zero.
    const std::string_view name = server_name.substr(0, std::min(server_name.find('\0'), kPatchNameBytes - 1));
    std::copy(name.begin(), name.end(), data.data() + kPatchNameAt);
}

void fill_image_list(BootImageListReply& reply, const std::string& folder) {
    std::memset(&reply, 0, sizeof reply);
    reply.header.magic = htole32(kBootListMagic);
    // If opendir fails, the pointer is null: the loop is skipped, closedir is not called and the
    // count stays 0.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    uint32_t count = 0;
    while (dir && count < kBootListEntries) {
        const dirent* entry = readdir(dir.get());
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        BootEntry& out = reply.entries[count];
        // Bytes are sign-extended, not decoded: 0x61 becomes 0x0061, 0xC3 becomes 0xFFC3. A name
        // of 32 bytes or more leaves no zero unit at the end.
        for (size_t i = 0; i < std::min(name.size(), kBootNameUnits); ++i)
            out.name[i] = htole16(static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(name[i]))));
        out.address = htole32(kBootListAddressBase + (count << 24));
        ++count;
    }
    reply.header.count = htole32(count);
}
