// The automatic log-on lookup over files written through the profile list:
// which profile qualifies, and that a failed lookup leaves the caller's
// buffer as it was.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "autologon_records.h"
#include "clientlib/qt/autologon_lookup.h"
#include "temp_dir.h"

namespace {

using autologon_records::ProfileSpec;

// The number in front of the blank in the stored serial text "4711 A"; the lookup is given only
// this number.
constexpr std::uint32_t kSerial = 4711;
// With its NUL this password needs 31 bytes, so a size of 30 is one too small and 31 just fits.
const std::string k30 = "abcdefghijklmnopqrstuvwxyz0123";  // 30 bytes

// Writes a fresh file with two devices before each test. The two flags of a profile are enabled
// and automatic log-on, in that order: bob is enabled without automatic log-on, dave has automatic
// log-on but is disabled.
class AutologonLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // An older model keeps three profiles in the file.
        auto older = autologon_records::device(autologon_records::kOlderModel, "4711 A", "older",
                                               {{"alice", k30}, {"bob", "p1", true, false}, {"alice", "short"}});
        auto other = autologon_records::device(autologon_records::kOlderModel, "815 B", "other",
                                               {{"carol", "c0"}, {"dave", "d1", false, true}});
        ASSERT_TRUE(autologon_records::save({older.get(), other.get()}, path_));
    }

    struct Lookup {
        bool found;
        std::string password;
    };
    // Runs one lookup on a buffer filled with '#', so that a write by a failed lookup shows. The
    // buffer's 64 bytes are more than any `size` the tests pass. A failure returns an empty
    // password, which is what the table expects beside false.
    Lookup Find(const char* path, std::uint32_t serial, const char* user, unsigned size, int index) {
        std::array<char, 64> buffer;
        buffer.fill('#');
        const bool found =
            get_autologon_password_from(QString::fromStdString(path), serial, user, size, buffer.data(), index);
        if (!found) {
            // Untouched, every byte.
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), '#'), 64) << user << " " << index;
            return {false, {}};
        }
        return {true, std::string(buffer.data())};
    }

    // Must stay declared before `path_`: members are initialised in this order and the path is
    // built from the directory.
    TempDir dir_;
    std::string path_ = dir_.File("AutoLogons.xml");
};

TEST_F(AutologonLookup, QualifyingProfiles) {
    struct Case {
        const char* what;
        std::uint32_t serial;
        const char* user;
        unsigned size;
        int index;
        Lookup expected;
    };
    // Index -1 accepts any profile of the user, 0 to 2 only that one. Alice has profiles 0 and 2
    // with passwords of different lengths, so the size passed decides which of them is found.
    const Case cases[] = {
        {"any profile: profile 0's password does not fit 30, profile 2's does",
         kSerial,
         "alice",
         30,
         -1,
         {true, "short"}},
        {"any profile with room for profile 0's", kSerial, "alice", 31, -1, {true, k30}},
        {"profile 0 asked alone, too long", kSerial, "alice", 30, 0, {false, {}}},
        {"profile 2 asked alone", kSerial, "alice", 32, 2, {true, "short"}},
        {"profile 1 of the user, automatic log-on off", kSerial, "bob", 32, -1, {false, {}}},
        {"user name differing in case", kSerial, "Alice", 32, -1, {false, {}}},
        {"user name that only begins the stored one", kSerial, "ali", 32, -1, {false, {}}},
        {"unknown serial", 4712, "alice", 32, -1, {false, {}}},
        {"second device", 815, "carol", 32, -1, {true, "c0"}},
        {"disabled profile", 815, "dave", 32, -1, {false, {}}},
        {"profile index outside 0-2", kSerial, "alice", 32, 3, {false, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Lookup got = Find(path_.c_str(), c.serial, c.user, c.size, c.index);
        EXPECT_EQ(got.found, c.expected.found);
        EXPECT_EQ(got.password, c.expected.password);
    }
}

// Three ways to have no profiles: no file, XML that breaks off, and a well-formed list without
// entries. Find also checks each time that the buffer stays untouched.
TEST_F(AutologonLookup, MissingOrUnreadableFileFindsNothing) {
    EXPECT_FALSE(Find(dir_.File("none.xml").c_str(), kSerial, "alice", 32, -1).found);
    write_text(dir_.File("bad.xml"), "<ProfileList><Profile>");
    EXPECT_FALSE(Find(dir_.File("bad.xml").c_str(), kSerial, "alice", 32, -1).found);
    write_text(dir_.File("empty.xml"), "<?xml version=\"1.0\"?><ProfileList/>");
    EXPECT_FALSE(Find(dir_.File("empty.xml").c_str(), kSerial, "alice", 32, -1).found);
}

}  // namespace
