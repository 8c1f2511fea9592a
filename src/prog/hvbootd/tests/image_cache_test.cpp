// The image table with a temporary boot folder; sweeps are called directly.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "boot_request_helpers.h"
#include "image_file.h"
#include "my_app.h"
#include "sys/log.h"
#include "temp_dir.h"

namespace {

// What a whole lookup serves: the image's first bytes, or none.
std::optional<std::string> served(CMyApp& app, const BootRequest& request) {
    // A found image is held for the caller and must be given back with Release. Null covers every
    // refusal alike: a bad name, an unsuitable file or a full table.
    CImageFile* image = app.FindImage(request);
    if (!image) return std::nullopt;
    std::vector<uint8_t> data(64);
    EXPECT_TRUE(image->ReadAt(0, data));
    // ReadAt fills the whole buffer and pads with zeros, so the result is cut to the image's size:
    // "boot seven" comes back as 10 bytes, not 64.
    data.resize(std::min<size_t>(data.size(), image->GetSize()));
    image->Touch();
    // Must come last, because the caller has no claim on the image once it is released and a sweep
    // may drop it at any time.
    image->Release();
    return std::string(data.begin(), data.end());
}

// The image once the table has room for it, or null after a minute.
CImageFile* find_when_room(CMyApp& app, const BootRequest& request) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    do {
        // The image is returned still held, so the caller has to release it. A missing file gives
        // null as a full table does, so asking for one would spin for the whole minute.
        if (CImageFile* image = app.FindImage(request)) return image;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < deadline);
    return nullptr;
}

// An administrator's new version that takes the old one's name at once.
void replace_by_rename(const TempDir& dir, const std::string& name, const std::string& contents) {
    // The new text goes to a different file in the same folder and then takes over the name, so
    // the old file is never rewritten. An image that already has the old file open keeps reading
    // the old bytes.
    write_text(dir.File(".incoming"), contents);
    // A failed assertion returns only from this helper; the calling test is marked as failed but
    // goes on.
    ASSERT_EQ(rename(dir.File(".incoming").c_str(), dir.File(name).c_str()), 0);
}

// Gives each test an empty folder and an image table that starts empty. The two files named
// besides the folder are not created by these tests.
class ImageCacheTest : public ::testing::Test {
protected:
    ImageCacheTest() : app_({dir_.Path(), dir_.File("korrel.conf"), dir_.File("HOSTNAME")}) {}

    std::optional<std::string> Served(const BootRequest& request) { return served(app_, request); }

    void ReplaceByRename(const std::string& name, const std::string& contents) {
        replace_by_rename(dir_, name, contents);
    }

    // Must be declared before app_: members are constructed in this order and destroyed in
    // reverse, so the folder exists before the application gets its path and outlasts it.
    TempDir dir_;
    CMyApp app_;
};

TEST_F(ImageCacheTest, ServesBootUpdateAndNamedImages) {
    write_text(dir_.File("image_7.bot"), "boot seven");
    write_text(dir_.File("image_-1.bot"), "boot minus one");
    write_text(dir_.File("update_7.bot"), "update seven");
    write_text(dir_.File("firmware.bin"), "named");
    write_text(dir_.File(".hidden"), "hidden");
    write_text(dir_.File(std::string(227, 'n')), "long name");
    struct Case {
        BootRequest request;
        const char* served;
    };
    // Types 0 and 1 both read image_N.bot and type 2 reads update_N.bot, where N is signed, so -1
    // gives image_-1.bot. A name of 227 bytes is the longest accepted; the next test refuses 228.
    const Case cases[] = {
        {block_request(0, 7), "boot seven"},
        {block_request(1, 7), "boot seven"},
        {block_request(1, -1), "boot minus one"},
        {block_request(2, 7), "update seven"},
        {named_request("firmware.bin"), "named"},
        {named_request(".hidden"), "hidden"},
        {named_request(std::string(227, 'n')), "long name"},
    };
    for (const Case& c : cases) EXPECT_EQ(Served(c.request), c.served) << c.request.Name();
}

TEST_F(ImageCacheTest, ServesOnlyNonEmptyRegularFilesWithAcceptedNames) {
    write_text(dir_.File("empty.bin"), "");
    write_text(dir_.File("image_0.bot"), "");
    ASSERT_EQ(mkdir(dir_.File("folder").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir_.File("image_5.bot").c_str(), 0700), 0);
    // Nobody writes into it: opening it must not wait for a writer.
    ASSERT_EQ(mkfifo(dir_.File("pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir_.File("update_1.bot").c_str(), 0600), 0);
    write_text(dir_.File(std::string(228, 'n')), "too long a name");
    ASSERT_EQ(mkdir(dir_.File("sub").c_str(), 0700), 0);
    write_text(dir_.File("sub/file"), "below the folder");
    // Exists so that the requests for it below are refused for their own faults: "../" in the
    // name, or type 3 or 16, which serve no file.
    write_text(dir_.File("image_3.bot"), "exists");

    const BootRequest refused[] = {
        named_request("empty.bin"),
        block_request(0, 0),
        named_request("folder"),
        block_request(1, 5),
        named_request("pipe"),
        block_request(2, 1),
        named_request("missing"),
        block_request(1, 99),
        named_request(std::string(228, 'n')),
        named_request("sub/file"),
        named_request("../" + dir_.Path().substr(dir_.Path().rfind('/') + 1) + "/image_3.bot"),
        named_request(""),
        named_request("."),
        named_request(".."),
        named_request("/"),
        block_request(3, 3),
        block_request(16, 3),
    };
    for (const BootRequest& request : refused)
        EXPECT_EQ(Served(request), std::nullopt) << request.Type() << " " << request.Name();
}

// The name is 10 bytes long: "../", the escape byte, "[2J" and "etc". Only its length may reach
// the log, so that a request cannot put control bytes there. The second refused name, though
// different, adds no further line.
TEST_F(ImageCacheTest, ARefusedNameIsLoggedWithoutItsBytesAndNotOverAndOver) {
    std::vector<std::string> lines;
    log_enable_category(0);
    // The sink is a plain function pointer, so the lambda can capture nothing and gets the vector
    // through the context argument. The sink must be removed before the vector goes out of scope.
    log_set_sink(
        [](const char* line, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(line); },
        &lines);
    EXPECT_EQ(Served(named_request("../\x1b[2Jetc")), std::nullopt);
    EXPECT_EQ(Served(named_request("..")), std::nullopt);
    log_set_sink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("refused a file name of 10 bytes"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("etc"), std::string::npos) << lines[0];
}

// Each refused file is logged once, however often and however it is asked
// for; past a bounded number of names one line says the rest are not.
TEST_F(ImageCacheTest, ARefusedFileIsLoggedOncePerNameForABoundedNumberOfNames) {
    ASSERT_EQ(symlink("/etc/passwd", dir_.File("image_5.bot").c_str()), 0);
    ASSERT_EQ(mkfifo(dir_.File("esc\x1b[2J").c_str(), 0600), 0);
    // Together with the link and the escape-named FIFO, these make two names more than the limit,
    // so the last two pipes are left out of the log.
    std::vector<std::string> pipes;
    for (size_t i = 0; i < kRefusedFilesLogged; ++i) {
        pipes.push_back("pipe" + std::to_string(i));
        ASSERT_EQ(mkfifo(dir_.File(pipes.back()).c_str(), 0600), 0);
    }
    std::vector<std::string> lines;
    log_enable_category(0);
    log_set_sink(
        [](const char* line, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(line); },
        &lines);
    for (int round = 0; round < 2; ++round) {
        // Asking by number and by name leads to the same file name, so the two requests share one
        // log line and one place in the count.
        EXPECT_EQ(Served(block_request(0, 5)), std::nullopt);
        EXPECT_EQ(Served(named_request("image_5.bot")), std::nullopt);
        EXPECT_EQ(Served(named_request("esc\x1b[2J")), std::nullopt);
        for (const std::string& pipe : pipes) EXPECT_EQ(Served(named_request(pipe)), std::nullopt);
    }
    log_set_sink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), kRefusedFilesLogged + 1);
    EXPECT_NE(lines[0].find("not serving \"image_5.bot\": a link that leads out of the boot folder"), std::string::npos)
        << lines[0];
    // The escape byte is logged as "?", while the printable bytes after it stay as they are.
    EXPECT_NE(lines[1].find("not serving \"esc?[2J\": not a regular file"), std::string::npos) << lines[1];
    EXPECT_NE(lines[kRefusedFilesLogged - 1].find("\"" + pipes[kRefusedFilesLogged - 3] + "\""), std::string::npos);
    EXPECT_NE(lines.back().find("they are not logged"), std::string::npos) << lines.back();
}

TEST_F(ImageCacheTest, RefusesFilesOf4GiBOrMore) {
    struct Case {
        const char* name;
        off_t size;
        bool served;
    };
    // Image sizes are 32-bit, so 0xFFFFFFFF bytes is the largest file that fits; one byte more
    // would turn into a size of 0.
    const Case cases[] = {
        {"at-limit.bin", off_t{0xFFFFFFFF}, true},
        {"past-limit.bin", off_t{0x100000000}, false},
    };
    for (const Case& c : cases) {
        // Sparse: no disk space is used.
        write_text(dir_.File(c.name), "");
        ASSERT_EQ(truncate(dir_.File(c.name).c_str(), c.size), 0);
        CImageFile* image = app_.FindImage(named_request(c.name));
        EXPECT_EQ(image != nullptr, c.served) << c.name;
        if (!image) continue;
        EXPECT_EQ(image->GetSize(), 0xFFFFFFFFu);
        std::vector<uint8_t> block(1024, 0xEE);
        // The block ends at 0xFFFFFC01 + 0x400 = 0x100000001, so its first 1022 bytes lie in the
        // file and the last 2 past the end. An end computed in 32 bits would wrap to 1. The 0xEE
        // fill shows that the zeros were really written.
        EXPECT_TRUE(image->ReadAt(0xFFFFFC01u, block));
        EXPECT_EQ(block, std::vector<uint8_t>(1024, 0));
        image->Release();
    }
}

TEST_F(ImageCacheTest, ReadsTheFileBytesFromAnOffsetAndZerosPastTheEnd) {
    std::string contents(2500, '\0');
    // Values run from 1 to 251 and are never zero, so file bytes cannot be mistaken for padding.
    // As 251 does not divide 1024, blocks also start differently: byte 0 is 1 and byte 1024 is 21.
    for (size_t i = 0; i < contents.size(); ++i) contents[i] = char(1 + i % 251);
    write_text(dir_.File("image_2.bot"), contents);
    CImageFile* image = app_.FindImage(block_request(1, 2));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetSize(), 2500u);
    struct Case {
        uint32_t offset;
        size_t file_bytes;
    };
    // The cases step across the end of the 2500-byte file: 452 bytes are left at 2048, one at 2499
    // and none from 2500 on. Reading past the end still succeeds and gives a block of zeros.
    for (const Case& c : {Case{0, 1024}, Case{1024, 1024}, Case{2048, 452}, Case{2499, 1}, Case{2500, 0}, Case{3072, 0},
                          Case{0xFFFFFFFF, 0}}) {
        std::vector<uint8_t> block(1024, 0xEE);
        EXPECT_TRUE(image->ReadAt(c.offset, block));
        std::vector<uint8_t> expected(1024, 0);
        for (size_t i = 0; i < c.file_bytes; ++i) expected[i] = uint8_t(contents[c.offset + i]);
        EXPECT_EQ(block, expected) << c.offset;
    }
    image->Release();
}

TEST_F(ImageCacheTest, AFileCutShortOnDiskGivesZerosPastItsNewEnd) {
    write_text(dir_.File("image_4.bot"), std::string(3000, 'a'));
    CImageFile* image = app_.FindImage(block_request(1, 4));
    ASSERT_NE(image, nullptr);
    // As "cp new old" does: the same file, rewritten shorter in place.
    ASSERT_EQ(truncate(dir_.File("image_4.bot").c_str(), 1000), 0);

    // In a child, so that a fault cannot take the test down with it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<uint8_t> first(1024), last(1024, 0xEE);
        // Offset 2048 was inside the file when the image was found and is now past its end. Both
        // reads must succeed, the first with 1000 bytes of 'a' and 24 zeros, while GetSize keeps
        // the 3000 bytes seen at lookup.
        const bool read = image->ReadAt(0, first) && image->ReadAt(2048, last);
        std::vector<uint8_t> expected_first(1024, 0);
        std::fill_n(expected_first.begin(), 1000, uint8_t('a'));
        const bool right = first == expected_first && last == std::vector<uint8_t>(1024, 0) && image->GetSize() == 3000;
        _exit(read && right ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Reading a memory-mapped page beyond the end of a shortened file raises SIGBUS, and such an
    // end of the child would show here as a signal instead of an exit status.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    image->Release();
}

// The table tells images apart by the kind of request as well as by the file, so one file can take
// two slots. Types 0 and 1 count as the same kind.
TEST_F(ImageCacheTest, ANamedRequestAndABootRequestForOneFileAreTwoImages) {
    write_text(dir_.File("image_3.bot"), "three");
    CImageFile* named = app_.FindImage(named_request("image_3.bot"));
    CImageFile* boot = app_.FindImage(block_request(1, 3));
    ASSERT_NE(named, nullptr);
    ASSERT_NE(boot, nullptr);
    EXPECT_NE(named, boot);
    // Each is found again in its own slot.
    CImageFile* named_again = app_.FindImage(named_request("image_3.bot"));
    CImageFile* boot_again = app_.FindImage(block_request(0, 3));
    EXPECT_EQ(named_again, named);
    EXPECT_EQ(boot_again, boot);
    // Each lookup counts as a hold of its own, even when it returns the same pointer, so four
    // lookups need four releases.
    for (CImageFile* image : {named, boot, named_again, boot_again}) image->Release();
}

// Tells a cached image from a fresh one by its text: the file is replaced after the first use, so
// "old" means the image is still in the table and "new" means it was dropped and opened again.
// Each case has its own application, so no countdown carries over.
TEST(ImageSweepTest, AnImageLeavesOnTheFifthSweepAfterItsLastUse) {
    struct Case {
        int sweeps_before_reuse;  // -1: used once only
        int sweeps_after;
        bool still_cached;
    };
    const Case cases[] = {
        {-1, 4, true}, {-1, 5, false}, {3, 4, true},  // the countdown starts again at 4
        {3, 5, false}, {0, 5, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        CMyApp app({dir.Path(), dir.File("korrel.conf"), dir.File("HOSTNAME")});
        write_text(dir.File("image_1.bot"), "old");
        EXPECT_EQ(served(app, block_request(1, 1)), "old");
        // While an image is cached, its file's replacement is not seen.
        replace_by_rename(dir, "image_1.bot", "new");
        if (c.sweeps_before_reuse >= 0) {
            // In the case {3, 4, true} the image lives through 7 sweeps in all, because the use
            // after the third starts the countdown again. Without that use it would leave on the
            // fifth.
            for (int i = 0; i < c.sweeps_before_reuse; ++i) app.SweepImages();
            EXPECT_EQ(served(app, block_request(1, 1)), "old");
        }
        for (int i = 0; i < c.sweeps_after; ++i) app.SweepImages();
        EXPECT_EQ(served(app, block_request(1, 1)), c.still_cached ? "old" : "new")
            << c.sweeps_before_reuse << " " << c.sweeps_after;
    }
}

// A full table takes no new file, idle images or not; the sweep that drops
// an idle image frees its slot for the newcomer.
TEST_F(ImageCacheTest, AFullTableTakesNoNewFileUntilASweepFreesASlot) {
    for (int i = 0; i <= 32; ++i) write_text(dir_.File("update_" + std::to_string(i) + ".bot"), "old");
    for (int i = 0; i < 32; ++i) ASSERT_EQ(Served(block_request(2, i)), "old") << i;
    // The table holds 32 images. The 33rd file is turned away although no request holds any of
    // them: a lookup does not push out an idle image.
    EXPECT_EQ(Served(block_request(2, 32)), std::nullopt);
    // Every image but number 5 goes unused for four sweeps; 5 is used
    // after each, so the fifth sweep drops all but 5.
    for (int sweep = 0; sweep < 5; ++sweep) {
        EXPECT_EQ(Served(block_request(2, 32)), std::nullopt) << sweep;
        app_.SweepImages();
        EXPECT_EQ(Served(block_request(2, 5)), "old");
    }
    // Replacing all files now shows which images survived: those opened again read "new", and only
    // a cached one still reads "old".
    for (int i = 0; i <= 32; ++i) ReplaceByRename("update_" + std::to_string(i) + ".bot", "new");
    EXPECT_EQ(Served(block_request(2, 32)), "new");
    EXPECT_EQ(Served(block_request(2, 5)), "old");
    EXPECT_EQ(Served(block_request(2, 0)), "new");
}

TEST_F(ImageCacheTest, AnImageHeldByARequestInFlightStaysWhileTheTableIsFull) {
    for (int i = 0; i <= 32; ++i) write_text(dir_.File("image_" + std::to_string(i) + ".bot"), "old");
    std::vector<CImageFile*> held;
    // These lookups are not released, so each image stays held as if a request were still being
    // answered.
    for (int i = 0; i < 32; ++i) held.push_back(app_.FindImage(block_request(1, i)));
    for (CImageFile* image : held) ASSERT_NE(image, nullptr);

    // The table is full: the newcomer waits.
    EXPECT_EQ(app_.FindImage(block_request(1, 32)), nullptr);

    // Image 0 stays in flight past its sweeps; the others finish.
    for (int i = 1; i < 32; ++i) held[i]->Release();
    ReplaceByRename("image_0.bot", "new");
    // Five sweeps drop all 32 images from the table, including image 0, whose hold keeps the
    // object alive but not its slot. That makes room for the newcomer.
    for (int sweep = 0; sweep < 5; ++sweep) app_.SweepImages();
    EXPECT_EQ(Served(block_request(1, 32)), "old");
    // Dropped from the table, image 0 keeps serving the request that holds it.
    std::vector<uint8_t> block(3);
    ASSERT_TRUE(held[0]->ReadAt(0, block));
    EXPECT_EQ(std::string(block.begin(), block.end()), "old");
    // Ends the last use of the old image. The lookup that follows opens the file anew and reads
    // the replacement.
    held[0]->Release();
    EXPECT_EQ(Served(block_request(1, 0)), "new");
}

TEST_F(ImageCacheTest, LookupsAndSweepsOnTwoThreads) {
    constexpr int kFiles = 40;  // more than the table holds: a full table too
    for (int i = 0; i < kFiles; ++i) write_text(dir_.File("image_" + std::to_string(i) + ".bot"), std::to_string(i));
    std::atomic<bool> done{false};
    // Sweeps without a pause, so images are dropped while the other thread looks them up, reads
    // them and releases them.
    std::thread sweeper([&] {
        while (!done) app_.SweepImages();
    });
    for (int round = 0; round < 3000; ++round) {
        // As 7 and 40 have no common factor, the numbers 0, 7, 14 and so on visit all 40 files
        // before repeating, which makes 75 full passes in 3000 rounds.
        const int number = round * 7 % kFiles;
        // One reader holds one image at a time: the sweeper drops the idle
        // ones, so a full table frees a slot again.
        CImageFile* image = find_when_room(app_, block_request(1, number));
        ASSERT_NE(image, nullptr) << number;
        std::vector<uint8_t> block(8);
        ASSERT_TRUE(image->ReadAt(0, block));
        const std::string expected = std::to_string(number);
        // Each file holds its own number as text, so a slot reused for another file during a
        // lookup would show up as the wrong digits. Only the digits are compared, since zeros fill
        // the rest of the 8 bytes.
        EXPECT_EQ(std::string(block.begin(), block.begin() + expected.size()), expected);
        image->Touch();
        image->Release();
    }
    // Has to be set before the join, since the sweeper ends only when it sees the flag. It is
    // atomic because both threads use it without a lock.
    done = true;
    sweeper.join();
}

}  // namespace
