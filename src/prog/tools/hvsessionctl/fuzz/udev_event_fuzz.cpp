// The udev event's environment and the -d argument are outside bytes: any
// values must give a decision without a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "session_id.h"
#include "udev_event.h"

namespace {

constexpr const char* kNames[] = {"DEVNAME",     "ACTION",  "ID_FS_TYPE",  "ID_TYPE",  "DEVTYPE",
                                  "PHYSDEVPATH", "DEVPATH", "ID_FS_LABEL", "ID_MODEL", "ID_VENDOR"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Fields split at NUL; a field of one 0x01 byte stands for an unset variable.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            fields.emplace_back();
        } else {
            fields.back().push_back(static_cast<char>(data[i]));
        }
    }
    auto lookup = [&](const char* name) -> const char* {
        for (size_t i = 0; i < std::size(kNames) && i < fields.size(); ++i) {
            if (std::string(kNames[i]) == name) return fields[i] == "\x01" ? nullptr : fields[i].c_str();
        }
        return nullptr;
    };
    hvsessionctl::udev_event_call(lookup);
    hvsessionctl::parse_session_id(fields.back().c_str());
    return 0;
}
