/*
 * Checks the helpers that find a graphical privilege tool, quote the program's path for it and
 * name the running binary, together with the request counter and its random source. Folder lists
 * of the kind PathDirectories returns are what FindPrivilegeTool searches. The tests use real
 * temporary folders, a real /bin/sh and /proc/self/exe, so they need a Linux host. The sequence
 * cases share one counter, and each step relies on the value the previous one left.
 */
#include "console/shell/privilege_relaunch.h"
#include "console/core/request_sequence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PathDirectories, SplitsOnColonsAndDropsEmptyEntries) {
    EXPECT_EQ(PathDirectories("/usr/bin:/bin"), (QStringList{"/usr/bin", "/bin"}));
    // Leading, doubled and trailing colons each give an empty entry, which a shell would take as
    // the current directory.
    EXPECT_EQ(PathDirectories(":/a::/b:"), (QStringList{"/a", "/b"}));
    EXPECT_TRUE(PathDirectories("").isEmpty());
}

// Folders a, b and c, each holding the tools of its row.
TEST(FindPrivilegeTool, ToolOrderOutranksDirectoryOrder) {
    // Together the rows fix the order gksudo, gnomesu, kdesu, gksu: in the third row gnomesu in c
    // beats kdesu and gksu in a.
    const struct {
        const char* name;
        QStringList a, b, c;
        std::optional<QString> chosen;
    } cases[] = {
        {"only the third", {}, {"kdesu"}, {}, "kdesu"},
        {"first and fourth", {"gksu"}, {}, {"gksudo"}, "gksudo"},
        {"second before third in a later folder", {"kdesu", "gksu"}, {}, {"gnomesu"}, "gnomesu"},
        {"only the fourth", {}, {}, {"gksu"}, "gksu"},
        {"other programs only", {"sudo", "pkexec"}, {"gksudo.sh"}, {}, std::nullopt},
        {"none", {}, {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        QStringList folders;
        for (const auto& [folder, tools] : {std::pair{"a", c.a}, {"b", c.b}, {"c", c.c}}) {
            ASSERT_TRUE(QDir(root.path()).mkdir(folder));
            folders << root.filePath(folder);
            for (const QString& tool : tools) {
                // Opening for writing creates an empty file without execute permission, so a match
                // rests on the name being present.
                QFile file(root.filePath(QString(folder) + "/" + tool));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
        }
        EXPECT_EQ(FindPrivilegeTool(folders), c.chosen);
    }
}

// The quoted path, read back by a shell as the tools read their argument,
// is one word equal to the path and runs nothing.
TEST(QuoteForCommandLine, AShellReadsBackExactlyThePath) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Exists only if a shell ran one of the touch commands embedded in the paths below.
    const QString marker = folder.filePath("ran");
    const QString paths[] = {
        "/usr/sbin/hv-console",
        "/opt/hv console/bin/hv-console",
        "/tmp/x;touch " + marker,
        "/tmp/$(touch " + marker + ")",
        "/tmp/`touch " + marker + "`",
        "/tmp/it's here",
        "/tmp/a\"b\\c",
        "/tmp/*?[x]~&|<>#!",
        "/tmp/line\nbreak",
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        QProcess shell;
        // eval parses the quoted text a second time, then the word count and first word are
        // printed. Unquoted, "/opt/hv console/bin/hv-console" would give "2|/opt/hv".
        shell.start("/bin/sh",
                    {"-c", "eval \"set -- $1\"; printf '%s|%s' \"$#\" \"$1\"", "sh", QuoteForCommandLine(path)});
        ASSERT_TRUE(shell.waitForFinished(20000));
        EXPECT_EQ(QString::fromLocal8Bit(shell.readAllStandardOutput()), "1|" + path);
        EXPECT_FALSE(QFileInfo::exists(marker));
    }
    EXPECT_EQ(QuoteForCommandLine("/usr/sbin/hv-console"), "/usr/sbin/hv-console");
}

TEST(RelaunchCommand, IsTheRunningProgramsAbsolutePath) {
    const std::optional<QString> command = RelaunchCommand();
    ASSERT_TRUE(command);
    EXPECT_EQ(*command, QFileInfo("/proc/self/exe").canonicalFilePath());
    EXPECT_TRUE(command->startsWith('/'));
}

// The counter is process-wide, so these cases run in order on one counter.
TEST(RequestSequence, SeedThenPostIncrementWrapping) {
    // The source refuses any request that is not exactly four bytes.
    const auto source_of = [](std::uint32_t value) {
        return [value](void* buffer, std::size_t size) {
            if (size != sizeof value) return false;
            std::memcpy(buffer, &value, size);
            return true;
        };
    };
    SeedRequestSequence(source_of(0x12345678));
    EXPECT_EQ(NextRequestSequence(), 0x12345678u);
    EXPECT_EQ(NextRequestSequence(), 0x12345679u);

    SeedRequestSequence(source_of(0xFFFFFFFF));
    EXPECT_EQ(NextRequestSequence(), 0xFFFFFFFFu);
    EXPECT_EQ(NextRequestSequence(), 0u);

    // A failing or short source leaves the counter where it was.
    SeedRequestSequence([](void* buffer, std::size_t) {
        std::memset(buffer, 0xAB, 2);
        return false;
    });
    // Handing out 0 left the counter at 1; the two bytes written before the failure must not reach
    // it.
    EXPECT_EQ(NextRequestSequence(), 1u);

    // The default source's seed is unpredictable, so only the step is checked.
    SeedRequestSequence();
    const std::uint32_t first = NextRequestSequence();
    EXPECT_EQ(NextRequestSequence(), first + 1);
}

TEST(ReadKernelRandom, FillsTheWholeBuffer) {
    unsigned char bytes[64] = {};
    ASSERT_TRUE(ReadKernelRandom(bytes, sizeof bytes));
    // 64 random bytes hold a quarter of a zero on average, while an unfilled tail of 16 bytes
    // fails.
    int zeros = 0;
    for (unsigned char b : bytes) zeros += b == 0;
    EXPECT_LT(zeros, 16);
}

}  // namespace
