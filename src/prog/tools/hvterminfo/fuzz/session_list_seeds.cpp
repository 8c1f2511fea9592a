// Writes valid session lists into the fuzzer's corpus folder (argv[1]).
#include <fstream>
#include <string>
#include <vector>

#include "session_list_image.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    // An empty list, one default record, and three records whose state 9 and device type 7 lead
    // the printing code to its fallback texts.
    const std::vector<std::vector<SessionSpec>> lists = {
        {},
        {{}},
        {{.device_type = 2, .state = 9, .display_text = ":1 (kiosk)"}, {.device_type = 3}, {.device_type = 7}},
    };
    for (size_t i = 0; i < lists.size(); ++i) {
        const std::vector<uint8_t> bytes = session_list_bytes(lists[i]);
        // The temporary stream closes the file at the end of this statement; the folder must
        // already exist.
        std::ofstream(std::string(argv[1]) + "/list" + std::to_string(i), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
