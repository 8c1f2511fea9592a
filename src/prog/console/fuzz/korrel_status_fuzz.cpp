// The kernel driver's status file of any bytes: the station records read
// from it are whole, and reading stops at the first broken record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/usb/korrel_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const std::vector<KorrelStatusRecord> records = ParseKorrelStatus(text);
    // Seven fields a record: no more records than the text has room for.
    if (records.size() * 14 > size + 1) abort();
    for (const KorrelStatusRecord& record : records) {
        if (record.word.isEmpty()) abort();
        for (char c : record.word)
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') abort();
    }
    return 0;
}
