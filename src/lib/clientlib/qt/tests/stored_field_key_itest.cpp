// The installation's stored-field setting as the daemon and the console read
// it, at its fixed path inside a private mount namespace.
#include "child_process.h"
#include "clientlib/qt/data_path.h"
#include "clientlib/qt/stored_field_cipher.h"
#include "clientlib/qt/xml_store.h"
#include "log_capture.h"
#include "private_folders.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kInstalledKey =
    "Key = 8899aabbccddeeff00112233445566778899aabbccddeeff0011223344556677\n"
    "IV = 0f1e2d3c4b5a69788796a5b4c3d2e1f0\n"
    "DeviceKeyMaskSeeds = 13579bdf\n";

using Block = std::array<uint8_t, 32>;

Block password_block() {
    Block block{};
    std::memcpy(block.data(), "secret", 7);
    for (std::size_t i = 7; i < block.size(); ++i) block[i] = uint8_t(i * 13);
    return block;
}

struct ReserveRecord : IXmlStorable {
    Block block{};
    void Write(IXmlWrite& store) const override { store.WriteBuffer("ReserveId", block.data(), block.size()); }
    void Read(IXmlRead& store) override { store.ReadBuffer("ReserveId", block.data(), block.size()); }
};

class StoredFieldKeyFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string failed = enter_private_folders({"/etc", "/var"});
        ASSERT_EQ(failed, "") << "a private mount namespace is needed";
        ASSERT_EQ(mkdir("/etc/halvermoot", 0755), 0);
    }

    static void InstallKeyFile(const std::string& text) {
        write_text(kStoredFieldKeyPath, text);
        ASSERT_EQ(chmod(kStoredFieldKeyPath, 0600), 0);
    }
};

TEST_F(StoredFieldKeyFileTest, WithoutAKeyFileTheBuiltInSettingEnciphers) {
    EXPECT_EQ(run_in_child([] {
                  const Block plain = password_block();
                  Block enciphered{};
                  Block expected{};
                  if (!aes_encrypt_blob(enciphered.data(), plain.data(), plain.size())) return 1;
                  stored_field_encrypt(builtin_stored_field_key(), expected.data(), plain.data(), plain.size());
                  if (enciphered != expected) return 2;
                  return stored_field_key()->device_key_mask_seeds == builtin_stored_field_key().device_key_mask_seeds
                             ? 0
                             : 3;
              }),
              0);
}

TEST_F(StoredFieldKeyFileTest, InstalledSettingIsUsedAndSharedBetweenProcesses) {
    InstallKeyFile(kInstalledKey);
    const StoredFieldKey installed = *parse_stored_field_key(kInstalledKey).key;

    // One program enciphers and saves a field ...
    EXPECT_EQ(run_in_child([&] {
                  if (stored_field_key()->device_key_mask_seeds != installed.device_key_mask_seeds) return 1;
                  const Block plain = password_block();
                  ReserveRecord record;
                  if (!aes_encrypt_blob(record.block.data(), plain.data(), plain.size())) return 2;
                  Block expected{};
                  stored_field_encrypt(installed, expected.data(), plain.data(), plain.size());
                  if (record.block != expected) return 3;
                  CXmlStore store;
                  store.WriteChild("ProfileList", record);
                  return store.Save(make_data_path(L"AutoLogons.xml")) ? 0 : 4;
              }),
              0);

    // ... another loads and deciphers it with the same setting.
    EXPECT_EQ(run_in_child([] {
                  CXmlStore store;
                  if (!store.Load(make_data_path(L"AutoLogons.xml"))) return 1;
                  ReserveRecord record;
                  store.ReadChild("ProfileList", record);
                  if (!aes_decrypt_blob(record.block.data(), record.block.data(), record.block.size())) return 2;
                  return record.block == password_block() ? 0 : 3;
              }),
              0);

    // Under the built-in setting the same field reads as garbage.
    CXmlStore store;
    ASSERT_TRUE(store.Load(make_data_path(L"AutoLogons.xml")));
    ReserveRecord record;
    store.ReadChild("ProfileList", record);
    stored_field_decrypt(builtin_stored_field_key(), record.block.data(), record.block.data(), record.block.size());
    EXPECT_NE(record.block, password_block());
}

TEST_F(StoredFieldKeyFileTest, MalformedKeyFileIsLoggedAndNoFieldIsEncipheredOrDeciphered) {
    InstallKeyFile("Key = 0011\nIV = 00\n");
    EXPECT_EQ(run_in_child([] {
                  LogCapture capture;
                  const std::vector<std::string>& log = capture.Lines();
                  const Block plain = password_block();
                  Block out = plain;
                  if (aes_encrypt_blob(out.data(), out.data(), out.size())) return 1;
                  if (aes_decrypt_blob(out.data(), out.data(), out.size())) return 2;
                  if (out != plain) return 3;
                  if (stored_field_key()) return 4;
                  if (log.size() != 1 || log[0].find("FAULT") == std::string::npos ||
                      log[0].find(kStoredFieldKeyPath) == std::string::npos) {
                      return 5;
                  }
                  return 0;
              }),
              0);
}

}  // namespace
