// The test host's FIFO modules and their argument parser, in a temp folder:
// what a module-korrel test relies on when it reads the host's results.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "fifo_sink.h"
#include "fifo_source.h"
#include "module_args.h"
#include "module_host.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using pahost::ModuleArgs;

// The keys the parser cases accept. file_ctl is not among them, so the UnknownKey case must be
// refused.
constexpr std::array<std::string_view, 4> kSinkKeys = {"sink_name", "file", "rate", "channels"};

// Polls every 10 ms and gives up after 20 seconds. The condition runs before the clock is looked
// at, so it is tried at least once even on a very slow machine.
bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Bytes that repeat only every 251 positions: byte 0 is 0, byte 1 is 7, byte 36 is 252 % 251 = 1.
// The period divides neither the 8192-byte reads nor the 5000-byte writes used below, so a lost or
// swapped piece changes the comparison.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

struct ArgsCase {
    const char* name;
    const char* text;
    // nullopt means the text is refused; an empty map means it was accepted and held no arguments.
    std::optional<ModuleArgs> expected;
};

// The test library finds this by argument type and prints the case name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const ArgsCase& c, std::ostream* out) { *out << c.name; }

class ModuleArgsTest : public testing::TestWithParam<ArgsCase> {};

TEST_P(ModuleArgsTest, ParsesKnownKeysBetweenBlanks) {
    EXPECT_EQ(pahost::ParseModuleArgs(GetParam().text, kSinkKeys), GetParam().expected);
}

// The accepted cases fix the splitting rules: runs of blanks count as one, a value may be empty,
// and only the first equals sign separates, so rate=a=b gives the value a=b. In the refused cases
// one bad word is enough to lose the whole text, even after a good file=/x.
INSTANTIATE_TEST_SUITE_P(
    Texts, ModuleArgsTest,
    testing::Values(
        ArgsCase{"DoubleBlanks", "sink_name=paudio_sink_7  file=/var/tmp/.pa_sound_sink_7.fifo  rate=22050 channels=2",
                 ModuleArgs{{"sink_name", "paudio_sink_7"},
                            {"file", "/var/tmp/.pa_sound_sink_7.fifo"},
                            {"rate", "22050"},
                            {"channels", "2"}}},
        ArgsCase{"OuterBlanksAndEmptyValue", "  file=  rate=a=b ", ModuleArgs{{"file", ""}, {"rate", "a=b"}}},
        ArgsCase{"Empty", "", ModuleArgs{}}, ArgsCase{"WordWithoutEquals", "file=/x channels", std::nullopt},
        ArgsCase{"EmptyKey", "=/x", std::nullopt}, ArgsCase{"RepeatedKey", "file=/x file=/y", std::nullopt},
        ArgsCase{"UnknownKey", "file=/x file_ctl=/y", std::nullopt}),
    [](const testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

TEST(FifoSinkTest, PlaysItsPcmToAConnectedReaderAndRemovesItsSocket) {
    TempDir dir;
    const std::string path = dir.File("sink.fifo");
    const std::string pcm = pattern(300000);  // far more than one socket buffer
    pahost::FifoSink sink(path, pcm);
    ASSERT_TRUE(sink.Start());
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    const int reader = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies one byte less than the field holds; the zeroed address then supplies the terminating
    // null.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(connect(reader, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string heard;
    char buffer[8192];
    // A stream socket hands the data over in pieces of any size, so the reads are joined until the
    // full length is there. An early end of the stream reads as 0 and fails the test instead of
    // looping forever.
    while (heard.size() < pcm.size()) {
        const ssize_t n = read(reader, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        heard.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(heard, pcm);

    sink.Stop();  // with the reader still connected
    EXPECT_NE(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(read(reader, buffer, sizeof buffer), 0) << "the connection ends with the sink";
    close(reader);
}

TEST(FifoSourceTest, RecordsWhatArrivesWhileItsControlFileIsPresent) {
    TempDir dir;
    const std::string fifo = dir.File("source.fifo");
    const std::string control = dir.File("source.ctl");
    const std::string record = dir.File("record");
    pahost::FifoSource source(fifo, control, record);
    ASSERT_TRUE(source.Start());
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(lstat(control.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    // The link's way: opened without blocking, written in pieces.
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string audio = pattern(20000);
    // Four writes of 5000 bytes. Waiting until the record has grown by each piece means the source
    // has drained the FIFO, so the next non-blocking write finds room for all 5000 bytes.
    for (size_t at = 0; at < audio.size(); at += 5000) {
        ASSERT_EQ(write(writer, audio.data() + at, 5000), 5000);
        ASSERT_TRUE(eventually([&] { return read_text(record).size() == at + 5000; }));
    }
    EXPECT_EQ(read_text(record), audio);
    close(writer);

    source.Stop();
    // Stopping must take away both paths that Start made.
    EXPECT_NE(lstat(fifo.c_str(), &st), 0);
    EXPECT_NE(lstat(control.c_str(), &st), 0);
}

TEST(FifoSourceTest, LeavesNothingBehindWhenItsControlFileCannotBeMade) {
    TempDir dir;
    const std::string fifo = dir.File("source.fifo");
    // The directory "missing" is never created, so the control file cannot be made and Start must
    // fail without leaving the FIFO.
    pahost::FifoSource source(fifo, dir.File("missing/source.ctl"), "");
    EXPECT_FALSE(source.Start());
    struct stat st {};
    EXPECT_NE(lstat(fifo.c_str(), &st), 0);
}

// Loads the FIFO modules take: their own keys only, and each module once.
TEST(ModuleHostTest, RecordsEveryLoadAndRefusesWrongArguments) {
    // The stream allocates this buffer and updates both variables on a flush or close, so they are
    // read only after fclose and the buffer is freed here.
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ASSERT_TRUE(out);
    {
        pahost::HostOptions options;
        // A module listed here fails to load, yet its attempt still appears in the record.
        options.failing = {"module-hal-detect"};
        pahost::ModuleHost host(options, out);
        EXPECT_TRUE(host.Load("module-udev-detect", nullptr));
        EXPECT_FALSE(host.Load("module-hal-detect", nullptr));
        EXPECT_FALSE(host.Load("module-paudio-sink", "file=/x rate=1 extra=2"));
        EXPECT_FALSE(host.Load("module-paudio-sink", "sink_name=s rate=1"));
        EXPECT_TRUE(host.Load("module-paudio-source", "file=/x  file_ctl=/y format=s32"));
        EXPECT_FALSE(host.Load("module-paudio-source", "file=/x file_ctl=")) << "no control file";
    }
    fclose(out);
    // Refused loads are recorded like accepted ones, with the argument text unchanged down to its
    // double blank. Null arguments leave out the second tab as well.
    EXPECT_EQ(std::string(text, size),
              "load\tmodule-udev-detect\n"
              "load\tmodule-hal-detect\n"
              "load\tmodule-paudio-sink\tfile=/x rate=1 extra=2\n"
              "load\tmodule-paudio-sink\tsink_name=s rate=1\n"
              "load\tmodule-paudio-source\tfile=/x  file_ctl=/y format=s32\n"
              "load\tmodule-paudio-source\tfile=/x file_ctl=\n");
    free(text);
}

}  // namespace
