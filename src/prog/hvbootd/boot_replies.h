// The reply records built from what the server knows, apart from the socket:
// the block of a file, the first-block patch and the image list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "boot_wire.h"

class CImageFile;

// offset * 100 / size in 64 bits, its low 32 bits; above 100 past the end.
uint32_t block_percent(uint32_t offset, uint32_t size);

// The block reply for `offset`: the file's bytes from there on, zero at and
// past its end.
void fill_block_reply(BootBlockReply& reply, uint32_t offset, const CImageFile& image);

// Writes the first-block patch into the 1024 data bytes: the server's
// address (network order), the mark, the boot sequence number and the first
// 15 bytes of the server name.
void patch_boot_block(std::span<uint8_t, kBootBlockBytes> data, uint32_t local_address, uint32_t sequence,
                      std::string_view server_name);

// Up to eight entries of `folder` in directory order, "." and ".." left out;
// count 0 when the folder cannot be read.
void fill_image_list(BootImageListReply& reply, const std::string& folder);
