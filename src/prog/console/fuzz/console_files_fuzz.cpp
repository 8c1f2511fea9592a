// "HvConsole.xml" and "Devices.xml" of any bytes, as a damaged disk or a
// foreign writer may leave them: each is read as both files and written
// back, and whatever is read stays within its limits.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/core/console_files.h"
#include "console/core/console_settings.h"
#include "console/devices/ever_located_devices.h"

namespace {

std::string g_folder;

void remove_folder() {
    for (const char* name : {"/input.xml", "/output.xml", "/input.xml.corrupt"}) unlink((g_folder + name).c_str());
    rmdir(g_folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/hvconsolefilesfuzz-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    g_folder = pattern;
    atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = g_folder + "/input.xml";
    const QString path = QString::fromStdString(input);
    const QString output = QString::fromStdString(g_folder + "/output.xml");

    auto write_input = [&] {
        FILE* file = fopen(input.c_str(), "wb");
        if (!file) abort();
        fwrite(data, 1, size, file);
        fclose(file);
    };

    write_input();
    HvConsoleSettings settings;
    if (LoadConsoleFile(path, kConsoleSettingsRoot, settings)) {
        if (settings.Admin.size() > 16 || settings.SearchMethod < 1 || settings.SearchMethod > 3 ||
            settings.Netmask1 < 4 || settings.Netmask1 > 30)
            abort();
        SaveConsoleFile(output, kConsoleSettingsRoot, settings);
    }

    write_input();  // a file that did not parse was moved aside
    EverLocatedDevices devices;
    if (LoadConsoleFile(path, kRememberedDevicesRoot, devices))
        SaveConsoleFile(output, kRememberedDevicesRoot, devices);
    return 0;
}
