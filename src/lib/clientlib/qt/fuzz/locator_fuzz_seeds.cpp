// Writes a P610 reply, three Z610 heads and a boot-server answer, each with
// its two-byte length, as the first input of discovery's fuzz target.
#include <fstream>
#include <string>

#include "clientlib/keld_requests.h"
#include "locator_replies.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::vector<keld_golden::Bytes> datagrams = {
        locator_test::info_reply(300, 1, "10.99.0.10", 0, "10.99.0.36"),
        locator_test::info_reply(430, 2, "10.99.0.11", 1),
        locator_test::info_reply(430, 2, "10.99.0.11", 2),
        locator_test::info_reply(430, 2, "10.99.0.11", 3),
        keld_build_boot_answer("alpha", inet_addr("10.99.0.36")),
    };
    std::ofstream out(std::string(argv[1]) + "/discovery", std::ios::binary);
    for (const auto& d : datagrams) {
        out.put(static_cast<char>(d.size() & 0xFF)).put(static_cast<char>(d.size() >> 8));
        out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
    }
    return out.good() ? 0 : 1;
}
