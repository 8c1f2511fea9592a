/*
 * Checks where CMyApp takes its server name from and how it writes that name as 16-bit units into
 * a buffer of a given byte size. Both tests walk a table, and each row gets its own temporary
 * folder, so no file carries over. The files must be written before the application object is
 * built, because it is given their paths at construction.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "my_app.h"
#include "temp_dir.h"

namespace {

std::string host_name() {
    // gethostname may fill 64 bytes without a terminator; the 65th stays zero and ends the string.
    char name[65] = {};
    gethostname(name, 64);
    return name;
}

TEST(ServerNameTest, ComesFromTheKeyThenTheHostnameFileThenTheHostName) {
    struct Case {
        const char* what;
        std::optional<std::string> config;    // none: no file
        std::optional<std::string> hostname;  // none: no file
        std::string expected;
    };
    const std::string seventy(70, 'k');
    // A source counts only if it yields a word: an empty key and a blank file both pass the choice
    // on to the next source. A `name` under another group is ignored, and names from the key or
    // the file are cut at 64 bytes.
    const Case cases[] = {
        {"key of 70 bytes", "[bootserver]\nname=" + seventy + "\n", "other", seventy.substr(0, 64)},
        {"key first", "# kept\n[bootserver]\nname=boot-7\n", "other", "boot-7"},
        {"first word", std::nullopt, "  word1 word2\n", "word1"},
        {"key missing", "[bootserver]\nother=x\n[video]\nname=y\n", "\n\t word\n", "word"},
        {"word of 100 bytes", std::nullopt, std::string(100, 'w'), std::string(64, 'w')},
        {"no word", "[bootserver]\nname=\n", " \n\t\n", host_name()},
        {"neither file", std::nullopt, std::nullopt, host_name()},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.config) write_text(dir.File("korrel.conf"), *c.config);
        if (c.hostname) write_text(dir.File("HOSTNAME"), *c.hostname);
        const CMyApp app({dir.Path(), dir.File("korrel.conf"), dir.File("HOSTNAME")});
        EXPECT_EQ(app.ServerName(), c.expected) << c.what;
    }
}

TEST(ServerNameTest, WidensByteByByteLeavingAZeroUnitLast) {
    struct Case {
        std::string name;
        size_t bytes;
        std::vector<uint16_t> expected;  // the rest of the buffer zero
    };
    // 64 bytes are 32 units, so 31 letters of the forty fit before the closing zero.
    std::vector<uint16_t> forty(31);
    for (size_t i = 0; i < forty.size(); ++i) forty[i] = uint16_t('a' + i % 26);
    std::string forty_name;
    for (size_t i = 0; i < 40; ++i) forty_name.push_back(char('a' + i % 26));
    const Case cases[] = {
        {forty_name, 64, forty},
        {"srv\xE9\xFF", 64, {'s', 'r', 'v', 0x00E9, 0x00FF}},  // zero extension
        {"abcdef", 8, {'a', 'b', 'c'}},
        {"abcdef", 7, {'a', 'b'}},  // an odd size: whole units only
        {"abc", 1, {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_text(dir.File("HOSTNAME"), c.name);
        const CMyApp app({dir.Path(), dir.File("korrel.conf"), dir.File("HOSTNAME")});
        ASSERT_EQ(app.ServerName(), c.name);
        // A guard unit past the buffer shows nothing is written beyond it.
        std::vector<uint16_t> out(c.bytes / 2 + 2, 0xAAAA);
        EXPECT_TRUE(app.ServerNameUtf16(out.data(), c.bytes));
        // For 7 bytes the expected units are 'a', 'b' and 0, which fill six bytes. The odd seventh
        // must be zero too, since `wanted` starts out zeroed at the full byte size.
        std::vector<uint16_t> expected = c.expected;
        expected.resize(c.bytes / 2, 0);
        std::vector<uint8_t> written(reinterpret_cast<uint8_t*>(out.data()),
                                     reinterpret_cast<uint8_t*>(out.data()) + c.bytes);
        std::vector<uint8_t> wanted(c.bytes, 0);
        std::copy_n(reinterpret_cast<const uint8_t*>(expected.data()), expected.size() * 2, wanted.begin());
        EXPECT_EQ(written, wanted) << c.name << " " << c.bytes;
        EXPECT_EQ(out[out.size() - 1], 0xAAAA);
    }
}

}  // namespace
