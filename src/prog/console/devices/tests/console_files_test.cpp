/*
 * Saves console settings to an XML file in a temporary folder and reads them back, then shows that
 * a load from an absent or cut-off file returns false and leaves the target object at its
 * defaults.
 */
#include "console/core/console_files.h"
#include "console/core/console_settings.h"
#include "console/devices/ever_located_devices.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(ConsoleFilesTest, SavedRootOnlyAndReadBack) {
    QTemporaryDir folder;
    // The "data" folder does not exist yet, so saving has to create it.
    const QString path = folder.filePath("data/HvConsole.xml");
    HvConsoleSettings settings;
    settings.Admin = "secret";
    settings.SearchMethod = 3;
    ASSERT_TRUE(SaveConsoleFile(path, kConsoleSettingsRoot, settings));
    struct stat file_stat {};
    ASSERT_EQ(stat(path.toLocal8Bit().constData(), &file_stat), 0);
    // The mask drops the file type bits; 0600 lets the owner read and write and nobody else.
    EXPECT_EQ(file_stat.st_mode & 0777, 0600u);

    HvConsoleSettings read;
    ASSERT_TRUE(LoadConsoleFile(path, kConsoleSettingsRoot, read));
    EXPECT_EQ(read.Admin, QString("secret"));
    EXPECT_EQ(read.SearchMethod, 3);
}

TEST(ConsoleFilesTest, MissingOrBrokenFileKeepsTheDefaults) {
    QTemporaryDir folder;
    HvConsoleSettings settings;
    EXPECT_FALSE(LoadConsoleFile(folder.filePath("none.xml"), kConsoleSettingsRoot, settings));
    QFile broken(folder.filePath("Devices.xml"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<DeviceList><Device><Info>");
    broken.close();
    EverLocatedDevices devices;
    EXPECT_FALSE(LoadConsoleFile(broken.fileName(), kRememberedDevicesRoot, devices));
    EXPECT_TRUE(devices.Devices().isEmpty());
    // Still the defaults after the failed load.
    EXPECT_EQ(settings.SearchMethod, 1);
    EXPECT_EQ(settings.Netmask3, 24);
}

}  // namespace
