// The device lists' stored column choice over any bytes: every page column
// comes back once, in order, with the device name always shown.
#include <cstdint>
#include <cstdlib>

#include "clientlib/qt/device_record.h"
#include "console/core/device_columns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray choice(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QList<DeviceListColumn> columns = ColumnsOfChoice(choice);
    const QList<std::uint32_t>& ids = DeviceListColumnIds();
    if (columns.size() != ids.size() || !columns[0].visible) abort();
    for (int index = 0; index < columns.size(); ++index)
        if (columns[index].id != ids[index]) abort();
    return 0;
}
