// Writes datagrams the command sender takes (a hello reply, typed replies
// with and without an error word) into the folder given as the argument,
// each behind the three bytes of job state the fuzz target reads first.
#include "clientlib/keld_cursor.h"
#include "clientlib/keld_records.h"
#include "clientlib/keld_requests.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kSequence = 0x1234;

void Write(const std::string& path, bool hello_pending, const KeldDatagram& datagram) {
    std::vector<char> bytes{static_cast<char>(hello_pending), kSequence & 0xFF, kSequence >> 8};
    bytes.insert(bytes.end(), datagram.begin(), datagram.end());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

KeldDatagram Typed(std::uint16_t type, std::uint32_t error_word) {
    KeldDatagram d(kKeldHeaderSize, 0);
    KeldWriter(d).seek(12).u32(kKeldMagic).u16(type).u16(kSequence).u32(kKeldHeaderSize).seek(32).u32(error_word);
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    KeldDatagram hello(kKeldInfoReplySize, 0);
    KeldWriter(hello).seek(8).u16(kKeldInfoReplyMark).u16(kSequence).seek(44).u32(0x007C1B00).u32(0x0102);
    Write(folder + "/hello", true, hello);
    Write(folder + "/done", false, Typed(kKeldTypeRefreshServers, 0));
    Write(folder + "/refused", false, Typed(kKeldTypeSetInfo, 5));
    Write(folder + "/reset", false, Typed(kKeldTypeReset, 0));
    Write(folder + "/command_refused", false, Typed(kKeldTypeUpdateFromHost, 3));
    return 0;
}
