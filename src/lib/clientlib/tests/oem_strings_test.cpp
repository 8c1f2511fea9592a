// The product-text reader over files the test writes: the override folder,
// the built-in texts, the language choice and every way a file can be bad.
#include "brandtab_writer.h"
#include "clientlib/brandtab_format.h"
#include "clientlib/brandtab_reader.h"
#include "clientlib/oem_strings.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes small product-text files and reads them back, first through the library calls that
// remember a chosen folder, then through the bare reader on bytes in memory. The fixture selects a
// temporary folder as the override before each test and clears it afterwards. String ids count
// from 1, and German stands before English with fewer strings, so id 3 can only come from English.
// A return of 0 covers both a text copied and nothing found, so the tests fill the buffer
// beforehand to tell these apart. The last test works on the default path in a child process.
const BrandtabLanguage kGerman{0x07, {"Halvermoot Korrel DE", "Zwei"}};
const BrandtabLanguage kEnglish{BRANDTAB_LANG_ENGLISH, {"Halvermoot Korrel", "Two", "Three"}};

// A folder holding "brandtab.tdx", set as the override for the test.
class BrandtabFolder : public ::testing::Test {
protected:
    void SetUp() override { Write({2, {kGerman, kEnglish}}); }
    // The override outlives the fixture, so leaving it set would point later tests at a deleted
    // folder.
    void TearDown() override { oem_set_data_dir(nullptr); }

    void Write(const BrandtabFile& file) { WriteBytes(WriteBrandtab(file)); }
    void WriteBytes(const std::string& bytes) {
        // The file has to be written first, because a folder without one is refused. Selecting the
        // folder again also makes the reader check the new file's checksum, and it succeeds even
        // when the contents are bad.
        write_text(dir_.File(BRANDTAB_FILE_NAME), bytes);
        ASSERT_EQ(oem_set_data_dir(dir_.Path().c_str()), 1);
    }
    // The text of `id`, or "untouched" when the reader left the buffer alone.
    std::string Get(unsigned id, int* result = nullptr, size_t capacity = 64) {
        std::vector<char> buffer(capacity, '\0');
        // Copies at most capacity - 1 characters into a zeroed buffer, so the text is terminated
        // at any capacity; a capacity of 1 gives an empty string.
        std::strncpy(buffer.data(), "untouched", capacity - 1);
        const int answer = oem_get_string(id, buffer.data(), capacity);
        if (result) *result = answer;
        return buffer.data();
    }

    TempDir dir_;
};

TEST(OemLanguages, NamesAndIdsBothWays) {
    struct Case {
        unsigned id;
        const char* name;
    };
    // Regional ids can have names of their own: 0x804 and 0x404 differ only in the upper byte. An
    // id that is not known gives NEUTRAL.
    for (const Case& c : {Case{0x9, "ENGLISH"}, Case{0x1A, "CROATIAN"}, Case{0x1234, "NEUTRAL"},
                          Case{0x804, "CHINESE"}, Case{0x404, "TAIWAN"}, Case{0x43, "UZBEK"}, Case{0x36, "AFRIKAANS"}})
        EXPECT_STREQ(oem_language_name(c.id), c.name) << std::hex << c.id;

    struct Reverse {
        const char* name;
        unsigned id;
    };
    // The way back is not one to one: Serbian and Croatian both give 0x1A, whose name is CROATIAN.
    // Case is ignored but the whole name must match, and 0 stands for neutral as well as for an
    // unknown name.
    for (const Reverse& r : {Reverse{"english", 0x9}, Reverse{"Serbian", 0x1A}, Reverse{"CROATIAN", 0x1A},
                             Reverse{"neutral", 0}, Reverse{"ENGLISHX", 0}, Reverse{"", 0}})
        EXPECT_EQ(oem_language_id(r.name), r.id) << r.name;
    EXPECT_EQ(oem_language_id(nullptr), 0u);
}

TEST_F(BrandtabFolder, ReadsEnglishWhereverItStands) {
    int result = -2;
    EXPECT_EQ(Get(1, &result), "Halvermoot Korrel");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Get(3), "Three");
}

TEST_F(BrandtabFolder, FileWithoutEnglishUsesItsFirstLanguage) {
    // The second language has a single string, so id 2 could not be answered from it.
    Write({2, {kGerman, {0x0C, {"Français"}}}});
    EXPECT_EQ(Get(2), "Zwei");
}

TEST_F(BrandtabFolder, OverrideFolderWithoutFileKeepsTheOldOne) {
    // Copied into a string, so the later comparisons do not depend on what the returned pointer
    // refers to by then.
    const std::string kept = oem_get_data_dir();
    TempDir empty;
    EXPECT_EQ(oem_set_data_dir(empty.Path().c_str()), 0);
    EXPECT_EQ(oem_get_data_dir(), kept);
    EXPECT_EQ(Get(1), "Halvermoot Korrel");

    // A path too long for the override is refused the same way.
    EXPECT_EQ(oem_set_data_dir(std::string(300, 'a').c_str()), 0);
    EXPECT_EQ(oem_get_data_dir(), kept);

    // Null is a valid choice: it removes the override and counts as success.
    EXPECT_EQ(oem_set_data_dir(nullptr), 1);
    EXPECT_EQ(oem_get_data_dir(), nullptr);
}

TEST_F(BrandtabFolder, OverrideReadsTheBuiltInIdsFromTheFileToo) {
    // Nineteen equal strings make the table long enough to reach both ids, which without an
    // override are answered from built-in texts.
    Write({2, {{BRANDTAB_LANG_ENGLISH, std::vector<std::string>(19, "from the file")}}});
    EXPECT_EQ(Get(BRANDTAB_ID_SUPPORT_PAGE), "from the file");
    EXPECT_EQ(Get(BRANDTAB_ID_LEGAL_NOTICE), "from the file");
}

TEST_F(BrandtabFolder, LongStringIsCutAndTerminated) {
    // The capacity includes the NUL, so 6 leaves room for five characters.
    EXPECT_EQ(Get(1, nullptr, 6), "Halve");
    EXPECT_EQ(Get(1, nullptr, 2), "H");
    EXPECT_EQ(Get(1, nullptr, 1), "");
    // Never more than one stored string's worth, whatever the buffer.
    Write({2, {{BRANDTAB_LANG_ENGLISH, {std::string(700, 'x')}}}});
    EXPECT_EQ(Get(1, nullptr, 1024), std::string(BRANDTAB_MAX_STRING - 1, 'x'));
}

TEST_F(BrandtabFolder, BadFileCopiesNothingAndAnswersZero) {
    struct Case {
        const char* what;
        BrandtabFile file;
        unsigned id;
    };
    const Case cases[] = {
        {"bad checksum", {2, {kEnglish}, 1}, 1},
        {"version 1", {1, {kEnglish}}, 1},
        {"id past the table", {2, {kEnglish}}, 4},
        {"id 0", {2, {kEnglish}}, 0},
        {"no language", {2, {}}, 1},
    };
    // Selecting each of these files works, so the refusal comes from the read. The answer is 0,
    // the same as for success, and only the untouched buffer shows that nothing was found.
    for (const Case& c : cases) {
        Write(c.file);
        int result = -2;
        EXPECT_EQ(Get(c.id, &result), "untouched") << c.what;
        EXPECT_EQ(result, 0) << c.what;
    }
}

TEST_F(BrandtabFolder, ChecksumIsCheckedOncePerFile) {
    EXPECT_EQ(Get(2), "Two");
    // Seen good once, the same file is not summed again.
    std::string bytes = WriteBrandtab({2, {kEnglish}});
    // Written past the helper, so the folder is not chosen again. The extra byte spoils the
    // checksum, yet the text is still served because the earlier good result is remembered.
    write_text(dir_.File(BRANDTAB_FILE_NAME), bytes + "z");
    EXPECT_EQ(Get(2), "Two");
    // A newly chosen file is.
    WriteBytes(bytes + "z");
    EXPECT_EQ(Get(2), "untouched");
}

TEST_F(BrandtabFolder, UnopenableFileEmptiesTheBufferAndAnswersMinusOne) {
    // The folder stays selected while its file disappears. This is the one failure told apart by
    // its answer: -1 and an emptied buffer, against 0 and an untouched one.
    ASSERT_EQ(unlink(dir_.File(BRANDTAB_FILE_NAME).c_str()), 0);
    int result = 0;
    EXPECT_EQ(Get(1, &result), "");
    EXPECT_EQ(result, -1);
}

// Exactly sized copies, so AddressSanitizer sees any read past the end.
TEST(BrandtabReader, TruncatedFilesAreReadInsideTheirBytes) {
    // English comes last and "Three" is its last string, so the file ends with the very text that
    // is looked up.
    const std::string whole = WriteBrandtab({2, {kGerman, kEnglish}});
    for (size_t size = 0; size <= whole.size(); ++size) {
        std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        char buffer[64] = "untouched";
        const int found = brandtab_find_string(bytes.data(), bytes.size(), 3, BRANDTAB_LANG_ENGLISH,
                                               BRANDTAB_LANG_ENGLISH, buffer, sizeof buffer);
        // The result does not matter here; the call is made so that its reads are watched too.
        brandtab_checksum_ok(bytes.data(), bytes.size());
        // The last string ends the file: any cut reaches it.
        EXPECT_EQ(found, size == whole.size() ? 1 : 0) << size;
        EXPECT_STREQ(buffer, size == whole.size() ? "Three" : "untouched") << size;
    }
}

TEST(BrandtabReader, OffsetsAndLengthsPastTheEndAreRefused) {
    const std::string good = WriteBrandtab({2, {kEnglish}});
    // The string table follows the single language entry. It starts with a count word, and the
    // first string's entry comes after that, with its length 4 bytes in and its offset 8 bytes in.
    const size_t table = BRANDTAB_HEADER_SIZE + BRANDTAB_LANGUAGE_ENTRY_SIZE;
    struct Case {
        const char* what;
        size_t offset;
        std::uint32_t word;
        const char* read;  // what id 1 gives
    };
    // Values close to 2^32 catch a bounds check that adds first: in 32 bits 0xFFFFFFFE + 4 wraps
    // to 2 and would look like a small offset. An offset equal to the file's size is the nearest
    // one that is already outside.
    const Case cases[] = {
        {"table offset", BRANDTAB_HEADER_SIZE + 4, 0xFFFFFFF0u, "untouched"},
        {"string length", table + 4 + 4, 0x7FFFFFFFu, "untouched"},
        {"string offset", table + 4 + 8, 0xFFFFFFFEu, "untouched"},
        {"string offset at the end", table + 4 + 8, static_cast<std::uint32_t>(good.size()), "untouched"},
        // Counts past the end only matter for the entries actually read.
        {"string count", table, 0xFFFFFFFFu, "Halvermoot Korrel"},
        {"language count", 4, 0xFFFFFFFFu, "Halvermoot Korrel"},
    };
    for (const Case& c : cases) {
        // Starts from the good bytes each time, so one word is wrong per case.
        std::string bad = good;
        PutWord(bad, c.offset, c.word);
        std::vector<std::uint8_t> bytes(bad.begin(), bad.end());
        char buffer[64] = "untouched";
        brandtab_checksum_ok(bytes.data(), bytes.size());
        const int found = brandtab_find_string(bytes.data(), bytes.size(), 1, BRANDTAB_LANG_ENGLISH,
                                               BRANDTAB_LANG_ENGLISH, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.read) << c.what;
        EXPECT_EQ(found, std::strcmp(c.read, "untouched") != 0) << c.what;
    }
}

// In a child with its own mount namespace: the default file is there but
// unreadable to the child's user, so only the built-in ids are answered.
TEST(OemBuiltIns, SupportPageAndLegalNoticeNeverOpenTheFile) {
    // The mounts and the change of user cannot be undone within the test program, so a child does
    // the work and reports through its exit code.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit leaves at once, without running the exit handlers or flushing the output buffers
        // inherited from the test program.
        auto fail = [](int code) { _exit(code); };
        if (unshare(CLONE_NEWNS) != 0) fail(10);
        // Must come before the next mount: a new namespace can still share mount events with its
        // parent, and the tmpfs would then cover /usr/share for the whole system.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail(11);
        if (mount("hv-tmpfs", "/usr/share", "tmpfs", 0, "mode=755") != 0) fail(12);
        if (mkdir("/usr/share/halvermoot", 0755) != 0) fail(13);
        write_text(BRANDTAB_DEFAULT_PATH,
                   WriteBrandtab({2, {{BRANDTAB_LANG_ENGLISH, std::vector<std::string>(19, "from the file")}}}));
        // Mode 0600 leaves the file readable to its owner only, which matters once the child
        // changes user below.
        if (chmod(BRANDTAB_DEFAULT_PATH, 0600) != 0 || !oem_default_file_exists()) fail(14);
        char buffer[128];
        // A control read while the child still has its rights: the file is valid and found, so the
        // later failure can only come from the change of user.
        if (oem_get_string(1, buffer, sizeof buffer) != 0 || std::strcmp(buffer, "from the file") != 0) fail(15);
        // The group goes first, since after setuid the process no longer has the right to change
        // it.
        if (setgid(65534) != 0 || setuid(65534) != 0) fail(16);

        // A nonempty buffer, so that the next check can see it being emptied.
        std::strcpy(buffer, "x");
        // Id 1 has no built-in text and needs the file. Its -1 proves the file is out of reach, so
        // the two texts that follow cannot have come from it.
        if (oem_get_string(1, buffer, sizeof buffer) != -1 || buffer[0] != '\0') fail(20);
        if (oem_get_string(BRANDTAB_ID_SUPPORT_PAGE, buffer, sizeof buffer) != 0 ||
            std::strcmp(buffer, BRANDTAB_SUPPORT_PAGE_TEXT) != 0)
            fail(21);
        if (oem_get_string(BRANDTAB_ID_LEGAL_NOTICE, buffer, sizeof buffer) != 0 ||
            std::strcmp(buffer, BRANDTAB_LEGAL_NOTICE_TEXT) != 0)
            fail(22);
        // Cut like any other text.
        if (oem_get_string(BRANDTAB_ID_SUPPORT_PAGE, buffer, 6) != 0 || std::strcmp(buffer, "https") != 0) fail(23);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read, so this is checked before the code is
    // compared.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10-16: set-up failed (namespaces need root); 20-23: a check failed";
}

}  // namespace
