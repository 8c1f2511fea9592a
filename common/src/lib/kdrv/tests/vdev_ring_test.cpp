/*
 * Checks the ring queue that carries length-prefixed entries through a segment, first on a
 * hand-built image in private memory and then between two processes. RingTest lays out a header
 * with one small ring, and its Push and Take wrap the library calls with entries made of a single
 * repeated byte. RingCorruptionTest damages that image before calling both sides. The
 * cross-process test publishes a real segment, forks a producer that opens it by key, and reads in
 * the parent until all entries have arrived or a deadline passes.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kdrv/vdev.h"
#include "kdrv/vdev_layout.h"
#include "kdrv/vdev_ring.h"
#include "segproducer/ipc_namespace.h"
#include "segproducer/station_device.h"

namespace {

// A segment image in private memory with one small ring: start word 256,
// 64 words, entries may start up to word 304.
class RingTest : public ::testing::Test {
public:
    static constexpr uint32_t kStart = 256, kLimit = 304, kEnd = 320;

    void SetUp() override {
        // Ring indexes count words from the start of the image. With 16 words after the ring's end
        // it is 336 words or 1344 bytes long, and the zero filling leaves rings 2 to 4 without a
        // usable descriptor.
        words_.assign(kEnd + 16, 0);
        auto* header = reinterpret_cast<VdevHeader*>(words_.data());
        header->global.magic = VDEV_HEADER_MAGIC;
        header->global.ring_count = VDEV_RING_COUNT;
        ring_ = &header->rings[0];
        *ring_ = VdevRing{0, kStart, kLimit, kEnd, kStart, kStart, 0, 0};
    }

protected:
    VdevRingResult Push(uint32_t length, uint8_t fill) {
        std::vector<uint8_t> payload(length, fill);
        return vdev_ring_push(Base(), Size(), 1, payload.data(), length);
    }
    // Takes one entry; answers its length, or -1 when none was taken.
    int Take(uint8_t expected_fill) {
        uint8_t payload[512];
        uint32_t length = 0;
        // An empty and a corrupt ring both give -1, while -2 means that an entry came out with
        // wrong bytes.
        if (vdev_ring_take(Base(), Size(), 1, payload, sizeof payload, &length) != VDEV_RING_DONE) return -1;
        for (uint32_t i = 0; i < length; ++i)
            if (payload[i] != expected_fill) return -2;
        return static_cast<int>(length);
    }
    void* Base() { return words_.data(); }
    size_t Size() { return words_.size() * 4; }

    std::vector<uint32_t> words_;
    VdevRing* ring_ = nullptr;
};

TEST_F(RingTest, EntriesComeOutInOrderAndWrapPastTheLimit) {
    EXPECT_EQ(vdev_ring_pending(Base(), Size(), 1), 0);
    // The empty ring is reported even with null pointers and no capacity, since there is nothing
    // to copy.
    EXPECT_EQ(vdev_ring_take(Base(), Size(), 1, nullptr, 0, nullptr), VDEV_RING_EMPTY);
    // Entries of 1 + 10 words: four fit before the limit, the fifth starts
    // at word 300 and makes the next one start over at the ring's start.
    for (int round = 0; round < 3; ++round) {
        for (uint8_t i = 0; i < 5; ++i) {
            ASSERT_EQ(Push(40, i), VDEV_RING_DONE) << round << "/" << int(i);
            ASSERT_EQ(Take(i), 40);
        }
        // The entries start at 256, 267, 278, 289 and 300. The fifth ends at 311, inside the ring
        // but past the limit of 304, so the index returns to 256.
        EXPECT_EQ(ring_->write_index, kStart) << "wrapped to the start";
    }
    // The counters keep running across wraps: three rounds of five entries make 15.
    EXPECT_EQ(ring_->written, 15u);
    EXPECT_EQ(ring_->read, 15u);
    EXPECT_EQ(words_[kStart], 40u) << "length word first";
}

TEST_F(RingTest, ProducerStopsBeforeOverwritingUnreadEntries) {
    // Five unread entries bring the write index round to the read index, just as in an empty ring.
    // Only the counters, 5 written and 0 read, tell the two states apart.
    for (uint8_t i = 0; i < 5; ++i) ASSERT_EQ(Push(40, i), VDEV_RING_DONE);
    // The write index is back at the start, where the unread first entry is.
    EXPECT_EQ(Push(4, 9), VDEV_RING_FULL);
    ASSERT_EQ(Take(0), 40);
    // The first take freed words 256 to 266. An entry of 44 bytes needs 1 + 11 = 12 words and does
    // not fit, while 40 bytes need exactly these 11.
    EXPECT_EQ(Push(44, 7), VDEV_RING_FULL) << "would run into the second entry";
    EXPECT_EQ(Push(40, 7), VDEV_RING_DONE);
    for (uint8_t i = 1; i < 5; ++i) EXPECT_EQ(Take(i), 40);
    EXPECT_EQ(Take(7), 40);
    EXPECT_EQ(Take(0), -1);
}

TEST_F(RingTest, OddLengthsArePaddedToWholeWords) {
    ASSERT_EQ(Push(5, 0xAB), VDEV_RING_DONE);
    // Five bytes take one length word and two payload words, so the index moves from 256 to 259.
    // The fifth byte sits alone in word 258.
    EXPECT_EQ(ring_->write_index, kStart + 1 + 2);
    EXPECT_EQ(words_[kStart + 2], 0xABu) << "padding bytes are zero";
    EXPECT_EQ(Take(0xAB), 5);
}

struct Corruption {
    const char* name;
    void (*apply)(VdevRing&, std::vector<uint32_t>&);
};

const Corruption kCorruptions[] = {
    {"ReadIndexOutsideTheRing", [](VdevRing& r, std::vector<uint32_t>&) { r.read_index = 10; }},
    {"WriteIndexBeyondTheLimit", [](VdevRing& r, std::vector<uint32_t>&) { r.write_index = RingTest::kLimit + 1; }},
    {"EntryRunsPastTheEnd",
     [](VdevRing& r, std::vector<uint32_t>& words) {
         // One written entry makes the ring look non-empty, so that the take gets as far as the
         // bad length.
         r.written = 1;
         words[r.start] = 0xFFFFFFF0u;
     }},
    {"EndBeyondTheSegment", [](VdevRing& r, std::vector<uint32_t>&) { r.end = 1u << 30; }},
    {"StartInsideTheHeader", [](VdevRing& r, std::vector<uint32_t>&) { r.start = 2; }},
};

void PrintTo(const Corruption& c, std::ostream* out) { *out << c.name; }

class RingCorruptionTest : public RingTest, public ::testing::WithParamInterface<Corruption> {};

TEST_P(RingCorruptionTest, BadIndexesAndLengthsAreRefusedBothWays) {
    // Except in the case that sets the written counter, the ring counts as empty. CORRUPT instead
    // of EMPTY therefore shows that a bad descriptor takes precedence.
    GetParam().apply(*ring_, words_);
    const std::vector<uint32_t> before = words_;
    uint32_t length = 0;
    uint8_t payload[16];
    EXPECT_EQ(vdev_ring_take(Base(), Size(), 1, payload, sizeof payload, &length), VDEV_RING_CORRUPT);
    uint32_t value = 1;
    const VdevRingResult push = vdev_ring_push(Base(), Size(), 1, &value, 4);
    // That case damages an entry and not the descriptor, so the push's answer is left open.
    if (std::string(GetParam().name) != "EntryRunsPastTheEnd") {
        EXPECT_EQ(push, VDEV_RING_CORRUPT);
        EXPECT_EQ(words_, before) << "nothing written";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RingCorruptionTest, ::testing::ValuesIn(kCorruptions),
                         [](const auto& info) { return std::string(info.param.name); });

// The producer (the link) and the consumer (the display side) are separate
// processes on the published segment: every entry arrives once, whole and in
// order, across many wraps and with the ring often full.
class RingAcrossProcessesTest : public IpcNamespaceTest {};

constexpr uint32_t kEntries = 5000;

// Entry n: 4 + n % 61 bytes, its number first, then bytes derived from it.
std::vector<uint8_t> EntryPayload(uint32_t n) {
    // Entry 70 has 4 + 9 = 13 bytes. The longest has 64, which fits the consumer's 128-byte
    // buffer, and lengths that are no multiple of 4 exercise the padding.
    std::vector<uint8_t> payload(4 + n % 61);
    memcpy(payload.data(), &n, 4);
    for (size_t i = 4; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(n * 7 + i);
    return payload;
}

// The child: pushes every entry, waiting while the ring is full. Its exit
// status says how it went.
[[noreturn]] void Produce(uint32_t key) {
    // The child opens the segment by key instead of using the inherited mapping. Exit status 3
    // means that it could not attach, 4 a refused push or a passed deadline.
    VirtualDevice* dev = vdev_open(key);
    void* base = dev ? vdev_map(dev) : nullptr;
    if (!base) _exit(3);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The number advances only after a successful push, so a full ring leads to another try with
    // the same entry.
    for (uint32_t n = 0; n < kEntries;) {
        const std::vector<uint8_t> payload = EntryPayload(n);
        const VdevRingResult result =
            vdev_ring_push(base, vdev_get_mapped_size(dev), 1, payload.data(), static_cast<uint32_t>(payload.size()));
        if (result == VDEV_RING_DONE) {
            ++n;
        } else if (result != VDEV_RING_FULL || std::chrono::steady_clock::now() > deadline) {
            _exit(4);
        } else {
            std::this_thread::yield();
        }
    }
    _exit(0);
}

TEST_F(RingAcrossProcessesTest, ConsumerReadsEveryEntryInOrder) {
    constexpr uint32_t kKey = 0x77;
    // Publishing comes before the fork, so the child is certain to find the segment under the key.
    VirtualDevice* dev = BuildStationDevice(kKeldLayout, kKey, 800, 600, 16);
    ASSERT_EQ(vdev_commit(dev), 0);
    void* base = vdev_map(dev);
    ASSERT_NE(base, nullptr);
    const size_t size = vdev_get_mapped_size(dev);

    const pid_t producer = fork();
    ASSERT_GE(producer, 0);
    if (producer == 0) Produce(kKey);

    // The deadline keeps a dead producer from hanging this loop. If the loop itself times out, the
    // child finishes or meets its own deadline, so the waitpid below returns.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    uint32_t next = 0;
    while (next < kEntries && std::chrono::steady_clock::now() < deadline) {
        uint8_t payload[128];
        uint32_t length = 0;
        const VdevRingResult result = vdev_ring_take(base, size, 1, payload, sizeof payload, &length);
        if (result == VDEV_RING_EMPTY) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(result, VDEV_RING_DONE) << "at entry " << next;
        const std::vector<uint8_t> expected = EntryPayload(next);
        ASSERT_EQ(std::vector<uint8_t>(payload, payload + length), expected) << "entry " << next;
        ++next;
    }
    int status = 0;
    ASSERT_EQ(waitpid(producer, &status, 0), producer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "producer status " << status;
    EXPECT_EQ(next, kEntries);
    EXPECT_EQ(vdev_ring_pending(base, size, 1), 0);
    vdev_destroy(dev);
}

TEST_F(RingTest, RingNumbersOutsideOneToFourAndZeroDescriptorsAreRefused) {
    uint32_t value = 1;
    EXPECT_EQ(vdev_ring_push(Base(), Size(), 0, &value, 4), VDEV_RING_CORRUPT);
    EXPECT_EQ(vdev_ring_push(Base(), Size(), 5, &value, 4), VDEV_RING_CORRUPT);
    // Ring 2 is a valid number, but its descriptor is all zero in this image. The pending count is
    // then -1, distinct from the 0 of an empty ring.
    EXPECT_EQ(vdev_ring_push(Base(), Size(), 2, &value, 4), VDEV_RING_CORRUPT);
    EXPECT_EQ(vdev_ring_pending(Base(), Size(), 2), -1);
    // A mapping of 64 bytes cannot hold the header with its four descriptors.
    EXPECT_EQ(vdev_ring_push(Base(), 64, 1, &value, 4), VDEV_RING_CORRUPT) << "short mapping";
}

}  // namespace
