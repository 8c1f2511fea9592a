// Times GenerateKeyPair as the handshake calls it once per connection:
//   hvcrypt_keygen_bench [iterations=200] [bits=1024]
// and prints the median, p99, minimum and maximum in milliseconds.
#include "cryptlib/key_exchange.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 200;
    const uint32_t bits = argc > 2 ? uint32_t(std::atoi(argv[2])) : 1024;
    // atoi yields 0 for text that is not a number, so such an argument ends here too. A positive
    // count also keeps ms non-empty, which size() - 1, front() and back() below rely on.
    if (iterations <= 0) {
        std::fprintf(stderr, "usage: %s [iterations] [bits]\n", argv[0]);
        return 2;
    }
    // Each call takes out the previous pair of key id 1 before it inserts its own, so one entry is
    // in use however long the run, and freeing the old pair is part of the timed call.
    cryptlib::KeyPairTable table;
    std::vector<double> ms;
    ms.reserve(std::size_t(iterations));
    for (int i = 0; i < iterations; ++i) {
        cryptlib::KeyPairRequest request;
        request.key_id = 1;
        request.bit_count = bits;
        const auto start = std::chrono::steady_clock::now();
        const auto status = cryptlib::GenerateKeyPair(table, request);
        const auto end = std::chrono::steady_clock::now();
        if (status != cryptlib::kCryptSuccess) {
            std::fprintf(stderr, "GenerateKeyPair failed: 0x%08X\n", status);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    auto percentile = [&ms](double p) {
        // Nearest rank in the sorted samples: with 200 of them p99 gives 0.99 * 199 + 0.5 =
        // 197.51, so index 197, and the median index 100.
        const std::size_t index = std::min(ms.size() - 1, std::size_t(p * double(ms.size() - 1) + 0.5));
        return ms[index];
    };
    std::printf("key pairs: %d x %u bits\n", iterations, bits);
    std::printf("median %.2f ms  p99 %.2f ms  min %.2f ms  max %.2f ms\n", percentile(0.5), percentile(0.99),
                ms.front(), ms.back());
    return 0;
}
