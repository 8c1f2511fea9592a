// The protocol worker in this process on a loopback port of its own, and the
// pieces of its replies that the daemon test cannot reach.
#include "keld_thread.h"

#include <arpa/inet.h>
#include <endian.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <future>
#include <thread>

#include "boot_probe.h"
#include "boot_replies.h"
#include "keld_settings.h"
#include "my_app.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using bootprobe::request_bytes;

// Port 0 makes the kernel pick a free port, so a caller has to ask the started worker for the real
// one through BoundPort.
KeldSettings loopback_settings(uint32_t replies_per_source = kDefaultRepliesPerSource) {
    KeldSettings settings;
    settings.port = 0;
    settings.address = htonl(INADDR_LOOPBACK);
    settings.replies_per_source = replies_per_source;
    return settings;
}

class WorkerTest : public ::testing::Test {
protected:
    explicit WorkerTest(const std::string& server_name = "keld") : server_name_(server_name) {}

    // The worker lock is held across both the start and the lookup, so the pointer read from slot
    // 0 belongs to this start. A failed cast gives null, which is why callers assert on the result
    // before using it.
    CKeldThread* StartWorker(uint32_t replies_per_source = kDefaultRepliesPerSource) {
        std::lock_guard guard(app_.WorkerLock());
        app_.StartWorker(loopback_settings(replies_per_source));
        return dynamic_cast<CKeldThread*>(app_.Worker(0));
    }

    std::unique_ptr<bootprobe::BootProbe> Probe(CKeldThread& worker, const char* from = "127.0.0.1") {
        return std::make_unique<bootprobe::BootProbe>(bootprobe::open_udp_socket(from), "127.0.0.1",
                                                      worker.BoundPort());
    }

    // Written before the application object reads it.
    static std::string WriteConfig(const TempDir& dir, const std::string& server_name) {
        write_text(dir.File("korrel.conf"), "[bootserver]\nname=" + server_name + "\n");
        return dir.File("korrel.conf");
    }

    // The order of these three members matters. The initializer of app_ writes the configuration
    // into dir_ using server_name_, so both must exist first, and destruction in reverse order
    // ends the application before its folder goes.
    TempDir dir_;
    const std::string server_name_;
    CMyApp app_{{dir_.Path(), WriteConfig(dir_, server_name_), dir_.File("HOSTNAME")}};
};

TEST_F(WorkerTest, StopReturnsWhileNoDatagramArrives) {
    CKeldThread* worker = StartWorker();
    ASSERT_NE(worker, nullptr);
    auto probe = Probe(*worker);
    ASSERT_TRUE(probe->NothingBeforeServerInfo()) << "the loop is in recvmsg";
    // Stop runs on a second thread so that the wait for it can be bounded. The future of
    // std::async blocks in its destructor until the call ends, so a failed assertion alone would
    // not get the test out of a hung Stop.
    auto stopped = std::async(std::launch::async, [&] { return worker->Stop(); });
    const bool returned = stopped.wait_for(20s) == std::future_status::ready;
    if (!returned) probe->Send(request_bytes(3, 0, 0, 20));  // lets a hung Stop end the test
    ASSERT_TRUE(returned);
    EXPECT_TRUE(stopped.get());
    EXPECT_EQ(worker->GetSocket(), -1);
}

// A loop that retried a failing receive without pausing would use close to two seconds of CPU
// during the two-second sleep. The process clock adds up the time of all threads, so the worker's
// share is counted although this thread measures it.
TEST_F(WorkerTest, ReceiveErrorsDoNotSpinACore) {
    CKeldThread* worker = StartWorker();
    ASSERT_NE(worker, nullptr);
    auto probe = Probe(*worker);
    ASSERT_TRUE(probe->NothingBeforeServerInfo());
    // The descriptor becomes a file: every recvmsg after the one that is
    // waiting now fails with ENOTSOCK.
    const int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // dup3 swaps the file in under the same descriptor number in one step, so the worker never
    // finds the number closed. The recvmsg already waiting still holds the old socket, which is
    // why one more datagram can reach it.
    ASSERT_EQ(dup3(file, worker->GetSocket(), O_CLOEXEC), worker->GetSocket());
    close(file);
    ASSERT_TRUE(probe->Send(request_bytes(3, 0, 0, 20)));  // ends the waiting recvmsg
    timespec before{}, after{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    std::this_thread::sleep_for(2s);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    // The nanosecond difference may be negative and still adds up correctly: from 1 s 900000000 ns
    // to 2 s 100000000 ns gives 1 - 0.8 = 0.2 seconds.
    const double busy = double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) / 1e9;
    EXPECT_LT(busy, 0.5) << "seconds of CPU in two seconds of failing receives";
    auto stopped = std::async(std::launch::async, [&] { return worker->Stop(); });
    EXPECT_EQ(stopped.wait_for(20s), std::future_status::ready);
}

TEST_F(WorkerTest, RepliesToOneSourceAreLimitedPerSecond) {
    // With 3 replies a second and a burst touching at most two seconds, no more than 6 of the 12
    // requests get an answer. The 12 must stay above twice the limit, or an absent limit would
    // pass unnoticed.
    constexpr uint32_t kLimit = 3;
    constexpr int kSent = 12;
    CKeldThread* worker = StartWorker(kLimit);
    ASSERT_NE(worker, nullptr);
    auto flooder = Probe(*worker, "127.0.0.1");
    auto other = Probe(*worker, "127.0.0.3");
    for (int i = 0; i < kSent; ++i) ASSERT_TRUE(flooder->Send(request_bytes(3, 0, 0, 20)));
    // Answered in arrival order: once this is answered, so is every request
    // before it.
    EXPECT_TRUE(other->NothingBeforeServerInfo()) << "another source keeps its own count";
    // The replies are already queued on the flooder's socket by now, so a short timeout is enough
    // and the first empty wait ends the count.
    int answered = 0;
    while (flooder->Receive(100ms)) ++answered;
    // A second may begin during the burst, which allows one more round.
    EXPECT_GE(answered, int{kLimit});
    EXPECT_LE(answered, int{2 * kLimit});
}

TEST_F(WorkerTest, SequenceRunsFrom600To5999AndStartsAgain) {
    // This worker is built but not started, so no thread of its own takes numbers between the
    // calls below.
    CKeldThread worker(&app_, loopback_settings());
    EXPECT_EQ(worker.NextSequence(), 600u);
    EXPECT_EQ(worker.NextSequence(), 601u);
    uint32_t last = 0;
    // 600 and 601 are used up, so the 5398 calls here return 602 to 5999 and leave the counter at
    // its last value before the wrap.
    for (int i = 0; i < 5999 - 602 + 1; ++i) last = worker.NextSequence();
    EXPECT_EQ(last, 5999u);
    EXPECT_EQ(worker.NextSequence(), 600u);
}

class LongNameTest : public WorkerTest {
protected:
    // The base constructor runs before any member of this class exists. The name can be passed to
    // it only because it is a static constant.
    LongNameTest() : WorkerTest(kName) {}
    static constexpr const char* kName = "a-server-name-of-exactly-forty-bytes-ok!";
};

TEST_F(LongNameTest, NameIsCutToFifteenBytesInThePatchAndThirtyOneUnitsInTheEntry) {
    // Forty bytes exceed both limits, 15 and 31, so one name exercises both cuts.
    ASSERT_EQ(std::string(kName).size(), 40u);
    CKeldThread worker(&app_, loopback_settings());
    BootEntry entry{};
    ASSERT_TRUE(worker.FillServerEntry(entry, htonl(0x7F000001)));
    // The entry holds 32 units: indexes 0 to 30 carry the name and index 31 must stay zero, so a
    // reader always finds an end.
    for (size_t i = 0; i < 31; ++i) EXPECT_EQ(le16toh(entry.name[i]), uint8_t(kName[i])) << i;
    EXPECT_EQ(entry.name[31], 0);
    EXPECT_EQ(entry.address, htonl(0x7F000001));

    std::array<uint8_t, kBootBlockBytes> data;
    // The filler differs from zero and from the name's characters, so a byte that still reads 0xEE
    // afterwards was not written.
    data.fill(0xEE);
    worker.PatchBootBlock(data, htonl(0x7F000001));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data[kPatchNameAt]), 15), std::string(kName, 15));
    EXPECT_EQ(data[kPatchNameAt + 15], 0);
    EXPECT_EQ(data[kPatchNameAt + 16], 0xEE) << "nothing past the name field";
    EXPECT_EQ(data[kPatchAddressAt - 1], 0xEE) << "nothing before the patch";
}

TEST(ImageList, MissingFolderGivesAnEmptyListAllTheSame) {
    BootImageListReply reply;
    // Starting from non-zero bytes proves that fill_image_list clears the whole reply itself and
    // does not depend on a zeroed argument.
    std::memset(&reply, 0xEE, sizeof reply);
    fill_image_list(reply, "/nonexistent/boot");
    EXPECT_EQ(le32toh(reply.header.magic), kBootListMagic);
    // Zero reads the same in either byte order, so the count needs no conversion here.
    EXPECT_EQ(reply.header.count, 0u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&reply);
    EXPECT_TRUE(std::all_of(bytes + sizeof reply.header, bytes + sizeof reply, [](uint8_t b) { return b == 0; }));
}

TEST(ImageList, LongNamesFillTheFieldAndHighBytesAreSignExtended) {
    TempDir dir;
    // Forty letters are more than the field's units, so the name is cut with no room left for a
    // terminator. A reader must stop at kBootNameUnits as well as at a zero unit.
    const std::string long_name(40, 'L');
    const std::string high_name = "caf\xE9";
    write_text(dir.File(long_name), "x");
    write_text(dir.File(high_name), "x");
    BootImageListReply reply{};
    fill_image_list(reply, dir.Path());
    ASSERT_EQ(le32toh(reply.header.count), 2u);
    // The test accepts the two files in either order and tells them apart by their first letter.
    for (const BootEntry& entry : {reply.entries[0], reply.entries[1]}) {
        if (le16toh(entry.name[0]) == 'L') {
            for (size_t i = 0; i < kBootNameUnits; ++i) EXPECT_EQ(le16toh(entry.name[i]), 'L') << "no zero unit";
        } else {
            // 0xE9 taken as a signed byte is -23, which becomes 0xFFE9 in 16 bits. Image names
            // differ in this from the server name, where the same byte becomes 0x00E9.
            EXPECT_EQ(le16toh(entry.name[3]), 0xFFE9);
            EXPECT_EQ(entry.name[4], 0);
        }
    }
}

TEST(PeerGuard, SourcesNoDeviceCanHaveAreDropped) {
    struct Row {
        const char* address;
        uint16_t port;
        bool accepted;
    };
    const Row rows[] = {
        {"192.0.2.10", 4000, true},       {"127.0.0.1", 1283, true},      {"192.0.2.10", 0, false},
        {"0.0.0.0", 4000, false},         {"255.255.255.255", 68, false}, {"224.0.0.1", 4000, false},
        {"239.255.255.250", 1900, false},
    };
    for (const Row& row : rows) {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(row.port);
        inet_pton(AF_INET, row.address, &peer.sin_addr);
        EXPECT_EQ(acceptable_source(peer), row.accepted) << row.address << ":" << row.port;
    }
}

TEST(KeldSettings, RepliesPerSecondFromTheBootServerGroup) {
    struct Row {
        const char* file;  // null: no file
        uint32_t limit;
    };
    // Zero is a valid setting and is kept, while a negative number falls back to the default. The
    // key counts only inside its own group, so the 7 under another heading has no effect.
    const Row rows[] = {
        {nullptr, kDefaultRepliesPerSource},
        {"[bootserver]\nname=x\n", kDefaultRepliesPerSource},
        {"[bootserver]\nrepliespersecond=50\n", 50},
        {"[bootserver]\nrepliespersecond=0\n", 0},
        {"[bootserver]\nrepliespersecond=-5\n", kDefaultRepliesPerSource},
        {"[other]\nrepliespersecond=7\n", kDefaultRepliesPerSource},
    };
    for (const Row& row : rows) {
        TempDir dir;
        if (row.file) write_text(dir.File("korrel.conf"), row.file);
        const KeldSettings settings = read_keld_settings(dir.File("korrel.conf"));
        EXPECT_EQ(settings.replies_per_source, row.limit) << (row.file ? row.file : "no file");
        EXPECT_EQ(settings.port, kBootPort);
        EXPECT_EQ(settings.address, htonl(INADDR_ANY));
    }
}

TEST(PeerGuard, LimiterCountsPerAddressAndSecond) {
    // Two replies per address and second, with room for three addresses. In second 10 address 1
    // uses up its two, addresses 2 and 3 fill the table and 4 is turned away; second 11 starts
    // with fresh counts and a free table.
    ReplyLimiter limiter(2, 3);
    EXPECT_TRUE(limiter.Allow(1, 10));
    EXPECT_TRUE(limiter.Allow(1, 10));
    EXPECT_FALSE(limiter.Allow(1, 10));
    EXPECT_TRUE(limiter.Allow(2, 10)) << "another address";
    EXPECT_TRUE(limiter.Allow(3, 10));
    EXPECT_FALSE(limiter.Allow(4, 10)) << "past the table's bound a new address waits";
    EXPECT_TRUE(limiter.Allow(1, 11)) << "a new second";
    EXPECT_TRUE(limiter.Allow(4, 11));

    // A limit of zero switches limiting off, so a thousand calls within the same second all pass.
    ReplyLimiter unlimited(0);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(unlimited.Allow(1, 0));
}

}  // namespace
