/*
 * Tests how the system secret is chosen from a key file and how the check value marker is set. A
 * missing file selects the built-in secret, a fit file gives the MD5 of its content, and an unfit
 * one leaves no secret at all. The secret and the marker live outside the fixture and outlast a
 * test, so each test sets the state it relies on or puts it back. The files are made in a
 * temporary directory owned by the fixture.
 */
#include "cryptlib/system_secret.h"

#include "linkwire/link_secrets.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include "temp_dir.h"

namespace {

using namespace cryptlib;
namespace fs = std::filesystem;

// Drops the status, so it suits only states in which a secret is available; the refusal test calls
// SystemSecret directly to see the failure.
std::array<uint8_t, 16> Secret() {
    std::array<uint8_t, 16> s{};
    SystemSecret(s);
    return s;
}

std::array<uint8_t, 16> Md5(const std::string& text) {
    std::array<uint8_t, 16> d{};
    CryptoPP::Weak::MD5().CalculateDigest(d.data(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return d;
}

class SystemSecretTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.Path().empty()); }

    std::string Write(const std::string& name, const std::string& content, mode_t mode) {
        const std::string path = dir_.File(name);
        write_text(path, content);
        // Setting the mode after the write makes it exact whatever the umask, and lets a 0400 file
        // be filled first.
        chmod(path.c_str(), mode);
        return path;
    }

    TempDir dir_;
};

TEST_F(SystemSecretTest, BuiltInMaterialGivesTheDevicesDefaultSecret) {
    DeriveSystemSecret({});
    EXPECT_EQ(Secret(), linkwire::kDefaultSystemSecret);
    EXPECT_TRUE(SystemSecretIsDefault());
    // Absence is the one case here in which loading falls back to the built-in material; a file
    // that exists is either installed or refused.
    EXPECT_EQ(LoadSystemSecret(dir_.File("missing")).source, KeyMaterialSource::kBuiltIn);
    EXPECT_EQ(Secret(), linkwire::kDefaultSystemSecret);
}

TEST_F(SystemSecretTest, OwnerOnlyFileSuppliesTheMaterial) {
    const std::string material = "site material, any length up to 520 bytes";
    EXPECT_EQ(LoadSystemSecret(Write("key", material, 0600)).source, KeyMaterialSource::kInstalled);
    EXPECT_FALSE(SystemSecretIsDefault());
    EXPECT_EQ(Secret(), Md5(material));
    // 520 bytes is the longest material accepted, and read permission for the owner is enough.
    EXPECT_EQ(LoadSystemSecret(Write("key2", std::string(520, 'x'), 0400)).source, KeyMaterialSource::kInstalled);
    EXPECT_EQ(Secret(), Md5(std::string(520, 'x')));
}

// A key file that is there but unfit must never hand the link the public
// built-in secret: no secret is available at all until a good load.
TEST_F(SystemSecretTest, UnsafeOrMalformedFilesAreRefusedWithoutFallingBack) {
    const std::string good = Write("good", "material", 0600);
    const std::string link = dir_.File("link");
    ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
    // Mode 0700 shuts out other users, so the folder can be refused only for not being a regular
    // file.
    fs::create_directory(dir_.File("folder"));
    chmod(dir_.File("folder").c_str(), 0700);
    const std::string foreign = Write("foreign", "material", 0600);
    // Giving a file to another user normally needs root, so the test stops here when run without
    // that privilege. Content and mode match the good file, which leaves the owner as the only
    // defect.
    ASSERT_EQ(chown(foreign.c_str(), 4242, 4242), 0);
    const std::pair<std::string, const char*> refused[] = {
        {Write("group", "material", 0640), "others than its owner"},
        {Write("world", "material", 0604), "others than its owner"},
        {Write("empty", "", 0600), "1 to 520 bytes"},
        {Write("long", std::string(521, 'y'), 0600), "1 to 520 bytes"},
        {link, "symbolic link"},
        {dir_.File("folder"), "not a regular file"},
        {foreign, "owned by user 4242"},
    };
    for (const auto& [path, reason] : refused) {
        // Installing a good secret before each case proves that a refusal also withdraws a secret
        // already in use, rather than leaving the old one active.
        ASSERT_EQ(LoadSystemSecret(good).source, KeyMaterialSource::kInstalled);
        const KeyMaterialLoad load = LoadSystemSecret(path);
        EXPECT_EQ(load.source, KeyMaterialSource::kRefused) << path;
        EXPECT_NE(load.reason.find(reason), std::string::npos) << path << ": " << load.reason;
        EXPECT_TRUE(SystemSecretIsRefused()) << path;
        EXPECT_FALSE(SystemSecretIsDefault()) << path;
        std::array<uint8_t, 16> s{};
        EXPECT_EQ(SystemSecret(s), kCryptFailure) << path;
        // A failed call must leave the caller's buffer as it was.
        EXPECT_EQ(s, (std::array<uint8_t, 16>{})) << path;
    }
    // Refusal is not final: the next good load makes a secret available again.
    EXPECT_EQ(LoadSystemSecret(good).source, KeyMaterialSource::kInstalled);
    EXPECT_FALSE(SystemSecretIsRefused());
    EXPECT_EQ(Secret(), Md5("material"));
}

TEST_F(SystemSecretTest, MarkerCanBeChangedOrSwitchedOff) {
    EXPECT_EQ(CheckValueMarker(), linkwire::kCheckValueMarker);
    SetCheckValueMarker(std::nullopt);
    EXPECT_FALSE(CheckValueMarker().has_value());
    const std::array<uint8_t, 11> other = {'O', 'T', 'H', 'E', 'R', 'M', 'A', 'R', 'K', 'E', 'R'};
    SetCheckValueMarker(other);
    EXPECT_EQ(CheckValueMarker(), other);
    // Restores the marker for tests that run later in the same process, such as a repeated run of
    // this one, which starts by expecting it.
    SetCheckValueMarker(linkwire::kCheckValueMarker);
}

}  // namespace
