// Writes well-formed USB intake inputs for the USB fuzz target (first byte:
// 0 a device message, 1 a request record with its data, 2 a run of device
// messages).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "link/usb/urb_records.h"

namespace {

using namespace linkwire;

// Lays the data directly behind the fixed-size record, which is how the target splits its input.
// The length in the record is independent of the data: bulk_out has 40 for both, while control
// asks for 18 bytes and carries none.
std::vector<uint8_t> request(UrbTransfer transfer, bool in, uint32_t length, std::vector<uint8_t> data) {
    UrbRequest r;
    r.length = length;
    r.pipe = MakeUrbPipe(transfer, in, 2, 1);
    r.urb_id = 9;
    const UrbRecord record = MakeUrbRequestRecord(r);
    std::vector<uint8_t> bytes(record.size() + data.size());
    std::copy(record.begin(), record.end(), bytes.begin());
    std::copy(data.begin(), data.end(), bytes.begin() + record.size());
    return bytes;
}

// Each message gets its length in front, low byte first: 300 bytes would be written as 0x2C 0x01.
// Messages must stay below 65536 bytes to fit the two length bytes.
std::vector<uint8_t> run(const std::vector<std::vector<uint8_t>>& messages) {
    std::vector<uint8_t> bytes;
    for (const auto& message : messages) {
        bytes.push_back(static_cast<uint8_t>(message.size()));
        bytes.push_back(static_cast<uint8_t>(message.size() >> 8));
        bytes.insert(bytes.end(), message.begin(), message.end());
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::vector<uint8_t> data(40, 0x11);
    std::vector<uint8_t> iso(4 + 32, 0);
    iso[0] = 2;
    // The target takes the first byte modulo 3. In the session seed the result and status for port
    // 0 come between its attach and its detach, and the target polls for outgoing messages four
    // times after each one.
    const struct {
        const char* name;
        uint8_t mode;
        std::vector<uint8_t> body;
    } seeds[] = {
        {"attach", 0, UsbPortMessage(kUsbAttach, 1)},
        {"result", 0, UsbResultMessage(UsbWordWithPort(9, 1), data)},
        {"status", 0, UsbStatusMessage(9, 1)},
        {"bulk_out", 1, request(UrbTransfer::kBulk, false, 40, data)},
        {"control", 1, request(UrbTransfer::kControl, true, 18, {})},
        {"iso_in", 1, request(UrbTransfer::kIsochronous, true, 100, iso)},
        {"session", 2,
         run({UsbPortMessage(kUsbAttach, 0), UsbResultMessage(UsbWordWithPort(9, 0), data), UsbStatusMessage(9, 0),
              UsbPortMessage(kUsbDetach, 0)})},
    };
    for (const auto& seed : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
        out.put(static_cast<char>(seed.mode));
        out.write(reinterpret_cast<const char*>(seed.body.data()), static_cast<std::streamsize>(seed.body.size()));
    }
    return 0;
}
