// Writes "HvConsole.xml" and "Devices.xml" files as the console writes them
// into the folder given, as the first inputs of the console files' fuzz
// target.
#include "byteorder/little_endian.h"
#include "console/core/console_files.h"
#include "console/core/console_settings.h"
#include "console/devices/ever_located_devices.h"

#include <string>

// Exits with 2 on a wrong argument count, 1 when a file could not be saved and 0 when both were
// written.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]) + "/";

    HvConsoleSettings settings;
    settings.Admin = "admin";
    settings.SearchMethod = 3;
    settings.FirstIpAddress1 = "10.99.0.1";
    settings.PSeriesDeviceListColumns = QByteArray(80, '\x01');
    auto* group = new DeviceGroup;
    group->Name = "hall";
    // The last id is 2^31, one more than a signed 32-bit integer holds, so the seed covers the
    // upper half of the unsigned range.
    group->members = {5, 7, 2147483648u};
    settings.deviceGroups.append(group);
    settings.zSeriesDeviceGroups.append(new DeviceGroup);

    EverLocatedDevices devices;
    for (std::uint32_t index = 0; index < 3; ++index) {
        // Zeroed first, so the bytes not stored below are the same in every run.
        std::array<std::uint8_t, kKeldInfoReplySize> info{};
        // The third record alone gets the other model number.
        byteorder::store_le32(info.data() + 12, index == 2 ? kKeldModelZ610 : 300);
        byteorder::store_le32(info.data() + 44, 100 + index);
        byteorder::store_le32(info.data() + 180, 0x45787449);
        byteorder::store_le32(info.data() + 192, 2);
        byteorder::store_le32(info.data() + 288, 0x45787449);
        auto* device = new KeldDev(std::span<const std::uint8_t, kKeldInfoReplySize>(info), nullptr);
        devices.AddOrReplace(device);
        // Comes last because AddOrReplace still needs the device.
        device->Release();
    }
    // If the first save fails, the second file is not attempted.
    const bool saved = SaveConsoleFile(folder + "HvConsole.xml", kConsoleSettingsRoot, settings) &&
                       SaveConsoleFile(folder + "Devices.xml", kRememberedDevicesRoot, devices);
    return saved ? 0 : 1;
}
