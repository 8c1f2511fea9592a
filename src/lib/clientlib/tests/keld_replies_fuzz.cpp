// Every reader of the device protocol's answers over any datagram.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "clientlib/keld_cipher.h"
#include "clientlib/keld_replies.h"

// Feeds the same arbitrary datagram to each reader and ignores the results, so that only a crash
// or a sanitizer report counts. A reply that parses and reads as enciphered also has its data
// deciphered, with a key derived from its own stored bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    keld_is_discovery_reply(datagram);
    auto info = keld_parse_info_reply(datagram);
    keld_check_typed_reply(datagram, 178, kKeldBlockForm1Size);
    keld_parse_string_list(datagram);
    keld_parse_profile_reply(datagram);
    keld_parse_boot_answer(datagram);
    keld_is_boot_query(datagram);
    if (info && info->enciphered()) {
        // The fuzzer's input must not be changed, so the cipher gets a copy.
        std::vector<std::uint8_t> copy(datagram.begin(), datagram.end());
        KeldDeviceCipher(keld_device_key(info->stored, KeldMaskSeeds{1, 2, 3, 4})).decipher_data(copy);
    }
    return 0;
}
