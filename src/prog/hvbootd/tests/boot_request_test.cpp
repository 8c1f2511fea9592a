/*
 * Checks how a raw datagram becomes request fields and then an image file name. The first three
 * tests cut or overfill a buffer and read the fields back through BootRequest; the last passes
 * finished requests through image_key_for and image_file_name. Each test builds its own bytes, so
 * their order does not matter.
 */
#include "boot_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot_request_helpers.h"
#include "image_key.h"

namespace {

TEST(BootRequestTest, FieldsPastTheReceivedBytesReadAsZero) {
    std::vector<uint8_t> full = block_request_bytes(2, 0x0a0b0c0d, 0x11223344);
    struct Case {
        size_t length;
        uint32_t offset, type, number;
    };
    // The number is stored low byte first from byte 12, so 14 received bytes give 0x0c0d of
    // 0x0a0b0c0d. The type starts at byte 8 and shows 2 once 9 bytes are in.
    const Case cases[] = {
        {0, 0, 0, 0},
        {4, 0x11223344, 0, 0},
        {5, 0x11223344, 0, 0},  // a request of type 0 for image 0
        {8, 0x11223344, 0, 0},
        {9, 0x11223344, 2, 0},
        {12, 0x11223344, 2, 0},
        {14, 0x11223344, 2, 0x0c0d},
        {16, 0x11223344, 2, 0x0a0b0c0d},
    };
    for (const Case& c : cases) {
        const BootRequest request(std::span<const uint8_t>(full).first(c.length));
        EXPECT_EQ(request.Length(), c.length);
        EXPECT_EQ(request.Offset(), c.offset) << c.length;
        EXPECT_EQ(request.Type(), c.type) << c.length;
        EXPECT_EQ(uint32_t(request.Number()), c.number) << c.length;
    }
}

TEST(BootRequestTest, NameEndsAtAZeroByteOrTheEndOfTheReceivedBytes) {
    std::vector<uint8_t> buffer = block_request_bytes(kBootTypeNamedFile, 0);
    // The name starts at byte 12, where a block request holds its number, so the helper's last
    // four bytes go first.
    buffer.resize(kBootRequestNameAt);
    const std::string tail = "abcdef";
    buffer.insert(buffer.end(), tail.begin(), tail.end());
    buffer.push_back(0);
    buffer.push_back('z');

    EXPECT_EQ(BootRequest(buffer).Name(), "abcdef");
    // The bytes after the received ones are never part of the name.
    EXPECT_EQ(BootRequest(std::span<const uint8_t>(buffer).first(15)).Name(), "abc");
    // Lengths at and below the name's start must give an empty name; 3 - 12 in unsigned arithmetic
    // would wrap to a huge size.
    EXPECT_EQ(BootRequest(std::span<const uint8_t>(buffer).first(12)).Name(), "");
    EXPECT_EQ(BootRequest(std::span<const uint8_t>(buffer).first(3)).Name(), "");
}

TEST(BootRequestTest, KeepsOnlyTheFirst2048Bytes) {
    std::vector<uint8_t> bytes = block_request_bytes(kBootTypeNamedFile, 0);
    bytes.resize(kBootRequestNameAt);
    // No zero byte ends this name, only the cut does: 2048 - 12 leaves 2036 characters.
    bytes.resize(3000, 'x');
    const BootRequest request(bytes);
    EXPECT_EQ(request.Length(), kBootRequestMaxBytes);
    EXPECT_EQ(request.Name().size(), kBootRequestMaxBytes - kBootRequestNameAt);
}

TEST(ImageKeyTest, NamesTheFileOfEachBlockType) {
    struct Case {
        BootRequest request;
        std::string file;  // empty: no file
    };
    // Types 0 and 1 share one file name, and the number prints as signed. A name of 227 bytes is
    // the longest accepted here.
    const Case cases[] = {
        {block_request(0, 7), "image_7.bot"},
        {block_request(1, 7), "image_7.bot"},
        {block_request(1, -1), "image_-1.bot"},
        {block_request(2, 12), "update_12.bot"},
        {block_request(2, -2147483647 - 1), "update_-2147483648.bot"},
        {named_request("image_3.bot"), "image_3.bot"},
        {named_request(".hidden"), ".hidden"},
        {named_request("..."), "..."},
        {named_request(std::string(227, 'n')), std::string(227, 'n')},
        {named_request(std::string(228, 'n')), ""},
        {named_request(""), ""},
        {named_request("."), ""},
        {named_request(".."), ""},
        {named_request("/"), ""},
        {named_request("../x"), ""},
        {named_request("sub/file"), ""},
        {named_request("/etc/passwd"), ""},
        {block_request(3, 0), ""},
        {block_request(4, 0), ""},
        {block_request(16, 0), ""},
        {block_request(17, 0), ""},
    };
    for (const Case& c : cases) {
        const std::optional<ImageKey> key = image_key_for(c.request);
        EXPECT_EQ(key ? image_file_name(*key) : "", c.file) << c.request.Type() << " " << c.request.Name();
    }
}

}  // namespace
