// RC5-32 of the access device (standard key schedule, keys of up to 64
// bytes, at most 31 rounds so the table fits its 64 words) and the block
// chaining it is laid over buffers with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wyx {

constexpr unsigned kDevRc5TableWords = 64;

struct dev_rc5_table {
    uint32_t s[kDevRc5TableWords];
    uint32_t rounds;
};
static_assert(sizeof(dev_rc5_table) == 260);

// -1 for a key above 64 bytes or a round count the table cannot hold.
int dev_rc5_setup(dev_rc5_table& table, const uint8_t* key, std::size_t key_length, unsigned rounds);
void dev_rc5_encrypt(const dev_rc5_table& table, uint8_t block[8]);
void dev_rc5_decrypt(const dev_rc5_table& table, uint8_t block[8]);

// Block chaining over length bytes (at least 8): mode 1 is wrap, middle and
// remainder; mode 3 adds a whole pass and a second wrap and middle. -1 for a
// short buffer or another mode.
int dev_chain_encrypt(const dev_rc5_table& table, uint8_t* buffer, std::size_t length, unsigned mode);
int dev_chain_decrypt(const dev_rc5_table& table, uint8_t* buffer, std::size_t length, unsigned mode);

}  // namespace wyx
