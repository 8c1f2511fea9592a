// The device-key mask seeds come from the stored-field key file, and a
// refused file gives no seeds at all.
#include "clientlib/qt/keld_mask_seeds.h"

#include "clientlib/qt/stored_field_key.h"
#include "log_capture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Without a file the built-in seeds are used. With one, the seeds come from its text, two hex
// digits to a byte, so "0badcafe" gives four bytes.
TEST(KeldMaskSeeds, BuiltInWithoutFileFromTheFileWhenInstalledNoneWhenMalformed) {
    TempDir dir;
    LogCapture capture;
    const std::string path = dir.File("storedfield.key");
    EXPECT_EQ(load_keld_mask_seeds(path), builtin_stored_field_key().device_key_mask_seeds);

    write_text(path, std::string("Key = ") + std::string(64, 'a') + "\nIV = " + std::string(32, 'b') +
                         "\nDeviceKeyMaskSeeds = 0badcafe\n");
    chmod(path.c_str(), 0600);
    EXPECT_EQ(load_keld_mask_seeds(path), (KeldMaskSeeds{0x0b, 0xad, 0xca, 0xfe}));

    write_text(path, std::string("Key = ") + std::string(64, 'a') + "\nIV = " + std::string(32, 'b') +
                         "\nDeviceKeyMaskSeeds = 0badcaf\n");
    // The files differ only in the seeds line, whose seven digits here leave half a byte. The
    // result must be empty, not the built-in seeds, and the refusal must be logged.
    chmod(path.c_str(), 0600);
    EXPECT_EQ(load_keld_mask_seeds(path), std::nullopt);
    EXPECT_FALSE(capture.Lines().empty());
}

}  // namespace
