#include "clientlib/qt/stored_field_key.h"

#include "log_capture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr const char* kIvHex = "F0E1D2C3B4A5968778695A4B3C2D1E0F";
constexpr const char* kSeedsHex = "0badcafe";

std::string key_text() {
    return std::string("# the installation's stored-field setting\n\nKey = ") + kKeyHex + "\n  IV=" + kIvHex +
           "\r\nDeviceKeyMaskSeeds =\t" + kSeedsHex + "\n";
}

TEST(StoredFieldKeyParseTest, ReadsAllThreeValues) {
    const StoredFieldKeyParse parsed = parse_stored_field_key(key_text());
    ASSERT_TRUE(parsed.key) << parsed.error;
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(parsed.key->key[i], i);
    EXPECT_EQ(parsed.key->iv[0], 0xF0);
    EXPECT_EQ(parsed.key->iv[15], 0x0F);
    EXPECT_EQ(parsed.key->device_key_mask_seeds, (std::array<uint8_t, 4>{0x0b, 0xad, 0xca, 0xfe}));
}

TEST(StoredFieldKeyParseTest, MalformedTextsAreRefusedWithAReasonThatShowsNoValue) {
    const std::string key = std::string("Key=") + kKeyHex + "\n";
    const std::string iv = std::string("IV=") + kIvHex + "\n";
    const std::string seeds = std::string("DeviceKeyMaskSeeds=") + kSeedsHex + "\n";
    struct Case {
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"", "Key is missing"},
        {key + seeds, "IV is missing"},
        {key + iv, "DeviceKeyMaskSeeds is missing"},
        {key + iv + seeds + key, "line 4: Key given twice"},
        {key + iv + seeds + "Salt=00\n", "line 4: unknown name"},
        {key + "IV\n" + seeds, "line 2: no '='"},
        {key + "IV=" + std::string(kIvHex).substr(2) + "\n" + seeds, "line 2: IV must be 32 hexadecimal digits"},
        {key + iv + "DeviceKeyMaskSeeds=0badcafeff\n", "line 3: DeviceKeyMaskSeeds must be 8"},
        {key + iv + "DeviceKeyMaskSeeds=0badcafg\n", "line 3: DeviceKeyMaskSeeds must be 8"},
        {"Key=" + std::string(kKeyHex).substr(0, 62) + " 1\n" + iv + seeds, "line 1: Key must be 64"},
    };
    for (const Case& c : cases) {
        const StoredFieldKeyParse parsed = parse_stored_field_key(c.text);
        EXPECT_FALSE(parsed.key) << c.text;
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error << " for\n" << c.text;
        EXPECT_EQ(parsed.error.find("0badcaf"), std::string::npos) << parsed.error;
    }
}

class StoredFieldKeyLoadTest : public ::testing::Test {
protected:
    std::string WriteKeyFile(const std::string& text, mode_t mode) {
        const std::string path = dir_.File("storedfield.key");
        write_text(path, text);
        chmod(path.c_str(), mode);
        return path;
    }

    TempDir dir_;
    LogCapture capture_;
    std::vector<std::string>& log_ = capture_.Lines();
};

TEST_F(StoredFieldKeyLoadTest, MissingFileGivesTheBuiltInSetting) {
    const StoredFieldKeyLoad load = load_stored_field_key(dir_.File("storedfield.key"));
    EXPECT_EQ(load.source, StoredFieldKeySource::kBuiltIn);
    ASSERT_TRUE(load.key);
    EXPECT_EQ(load.key->key, builtin_stored_field_key().key);
    EXPECT_EQ(load.key->iv, builtin_stored_field_key().iv);
    EXPECT_EQ(load.key->device_key_mask_seeds, builtin_stored_field_key().device_key_mask_seeds);
    EXPECT_TRUE(log_.empty());
}

TEST_F(StoredFieldKeyLoadTest, RootOnlyFileGivesItsValues) {
    const StoredFieldKeyLoad load = load_stored_field_key(WriteKeyFile(key_text(), 0600));
    EXPECT_EQ(load.source, StoredFieldKeySource::kInstalled) << load.reason;
    ASSERT_TRUE(load.key);
    EXPECT_EQ(load.key->key, parse_stored_field_key(key_text()).key->key);
    EXPECT_NE(load.key->key, builtin_stored_field_key().key);
}

TEST_F(StoredFieldKeyLoadTest, UntrustedOrMalformedFilesAreRefusedAndLogged) {
    ASSERT_EQ(geteuid(), 0u) << "the key file's owner check needs root";
    struct Case {
        const char* what;
        std::string text;
        mode_t mode;
        const char* reason;
    };
    const Case cases[] = {
        {"readable by others", key_text(), 0644, "others than its owner"},
        {"writable by the group", key_text(), 0620, "others than its owner"},
        {"malformed", "Key=00\n", 0600, "Key must be 64"},
        {"empty", "", 0600, "Key is missing"},
        {"too large", key_text() + std::string(5000, '#'), 0600, "larger than"},
    };
    for (const Case& c : cases) {
        log_.clear();
        const std::string path = WriteKeyFile(c.text, c.mode);
        const StoredFieldKeyLoad load = load_stored_field_key(path);
        EXPECT_EQ(load.source, StoredFieldKeySource::kRefused) << c.what;
        EXPECT_FALSE(load.key) << c.what;
        EXPECT_NE(load.reason.find(c.reason), std::string::npos) << c.what << ": " << load.reason;
        ASSERT_EQ(log_.size(), 1u) << c.what;
        EXPECT_NE(log_[0].find("FAULT"), std::string::npos) << log_[0];
        EXPECT_NE(log_[0].find(path), std::string::npos) << log_[0];
        unlink(path.c_str());
    }
}

TEST_F(StoredFieldKeyLoadTest, LinksAndFoldersAreRefused) {
    const std::string target = WriteKeyFile(key_text(), 0600);
    const std::string link = dir_.File("link.key");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(load_stored_field_key(link).source, StoredFieldKeySource::kRefused);
    ASSERT_EQ(mkdir(dir_.File("folder.key").c_str(), 0700), 0);
    EXPECT_EQ(load_stored_field_key(dir_.File("folder.key")).source, StoredFieldKeySource::kRefused);
}

TEST_F(StoredFieldKeyLoadTest, FileNotOwnedByRootIsRefused) {
    const std::string path = WriteKeyFile(key_text(), 0600);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    const StoredFieldKeyLoad load = load_stored_field_key(path);
    EXPECT_EQ(load.source, StoredFieldKeySource::kRefused);
    EXPECT_NE(load.reason.find("not by root"), std::string::npos) << load.reason;
}

}  // namespace
