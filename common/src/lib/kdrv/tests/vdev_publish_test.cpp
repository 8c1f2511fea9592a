/*
 * Checks how a station device becomes a System V shared memory segment: where each region lands,
 * what the header and ring descriptors say, and which segment a key leads to. The tests build a
 * VirtualDevice with BuildStationDevice, publish it with vdev_commit and read the result through
 * vdev_map. PublishTest runs once per row of kPlacements; SegmentTest covers handles, reuse,
 * failed attaches and the setters. Offsets in the record count 32-bit words while region sizes
 * count bytes. Work that changes the limits or user id of a process is done in a forked child.
 */
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "kdrv/station_queue.h"
#include "kdrv/vdev.h"
#include "segproducer/ipc_namespace.h"
#include "segproducer/station_device.h"

namespace {

constexpr uint32_t kKey = 0x213;

// Expected word offsets for one layout. A 0 means that the layout has no such region, as with the
// palette in the Drav row; end_words is the first word past the last region, so end_words * 4
// bytes is the smallest segment that fits.
struct Placement {
    const char* name;
    const VideoDeviceLayout* layout;
    uint32_t ring1, ring3, ring4, cell_map, cursor, mask, palette, framebuffer, extra, max_mode;
    uint32_t end_words;
};

// In the Keld row ring 1 runs from 4096 to 12288, which is 8192 words or 32 KiB. The frame buffer
// starts at 45056 and the regions end at 1355776, leaving 1310720 words or 5 MiB.
const Placement kPlacements[] = {
    {"Keld", &kKeldLayout, 4096, 12288, 16384, 20480, 36864, 40448, 40576, 45056, 0, 0, 1355776},
    {"Drav", &kDravLayout, 4096, 12288, 16384, 20480, 36864, 40448, 0, 40960, 1613824, 2443264, 4516896},
};

void PrintTo(const Placement& c, std::ostream* out) { *out << c.name; }

class PublishTest : public IpcNamespaceTest, public ::testing::WithParamInterface<Placement> {
protected:
    void TearDown() override { vdev_free(dev_); }
    VirtualDevice* dev_ = nullptr;
};

TEST_P(PublishTest, PlacesEveryRegionAndDescribesTheRings) {
    const Placement& p = GetParam();
    dev_ = BuildStationDevice(*p.layout, kKey, 1024, 768, 24);
    ASSERT_EQ(vdev_commit(dev_), 0);
    auto* header = static_cast<VdevHeader*>(vdev_map(dev_));
    ASSERT_NE(header, nullptr);
    // The record found by vdev_record_at has to be the struct's own record member, or the field
    // checks below would read something else than a user of the segment finds.
    ASSERT_EQ(vdev_record_at(header, vdev_get_mapped_size(dev_)), &header->record);

    const VdevGlobal& g = header->global;
    // The size is stored in words and rounded up: 4097 bytes would be recorded as 1025 words.
    EXPECT_EQ(g.size_words, (p.layout->segment_size + 3) / 4);
    EXPECT_EQ(g.magic, VDEV_HEADER_MAGIC);
    EXPECT_EQ(g.version, 3u);
    EXPECT_EQ(g.ring_count, 4u);
    EXPECT_EQ(g.creator_pid, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(g.link_pid, 0u);

    const VdevRecord& r = header->record;
    EXPECT_EQ(r.magic, VDEV_RECORD_MAGIC);
    EXPECT_EQ(r.flags & VDEV_FLAGS_TYPE_MASK, p.layout == &kKeldLayout ? VDEV_BASE_KELD : VDEV_BASE_DRAV);
    EXPECT_EQ(r.slot_count, 5u);
    // Slot 0 holds 0; the four others hold -1, the mark for no companion, since none was set
    // before the commit.
    EXPECT_EQ(r.slots[0], 0);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(r.slots[i], -1);
    EXPECT_EQ(r.rings[0].offset, p.ring1);
    EXPECT_EQ(r.rings[1].offset, 0u);
    EXPECT_EQ(r.rings[2].offset, p.ring3);
    EXPECT_EQ(r.rings[3].offset, p.ring4);
    EXPECT_EQ(r.cell_map_offset, p.cell_map);
    EXPECT_EQ(r.cell_columns, 128u);
    EXPECT_EQ(r.cursor_offset, p.cursor);
    EXPECT_EQ(r.cursor_row_bytes, 4u);
    EXPECT_EQ(r.mask_offset, p.mask);
    EXPECT_EQ(r.mask_row_bytes, 4u);
    EXPECT_EQ(r.palette_offset, p.palette);
    EXPECT_EQ(r.fb_offset, p.framebuffer);
    EXPECT_EQ(r.extra_offset, p.extra);
    EXPECT_EQ(r.max_offset, p.max_mode);
    EXPECT_EQ(r.stride, 1024u * 3);
    EXPECT_EQ(r.mode_count, 3u);
    // A mode packs the width into the upper 16 bits and the height into the lower 16. The array is
    // zero-based, so modes[1] is mode number 2.
    EXPECT_EQ(r.modes[1], 1280u << 16 | 1024);
    EXPECT_EQ(r.state, 1u);
    if (p.layout == &kKeldLayout) {
        EXPECT_EQ(r.flags & (VDEV_FLAG_PALETTE | VDEV_FLAG_PALETTE_LAID_OUT),
                  VDEV_FLAG_PALETTE | VDEV_FLAG_PALETTE_LAID_OUT);
        EXPECT_EQ(r.palette_format, 8u);
    } else {
        EXPECT_EQ(r.flags & (VDEV_FLAG_EXTRA_LAID_OUT | VDEV_FLAG_EXTRA_ENABLED),
                  VDEV_FLAG_EXTRA_LAID_OUT | VDEV_FLAG_EXTRA_ENABLED);
        EXPECT_EQ(r.extra_count, 1u);
    }

    // After a leading 0 come start, limit and end, two indexes that both begin at start, and two
    // counters at 0. The limit lies 1024 words before the end: ring 1 starts at 4096, has its
    // limit at 11264 and ends at 12288. Ring 2 is unused and stays all zero.
    const VdevRing expected[4] = {
        {0, p.ring1, p.ring1 + 7168, p.ring1 + 8192, p.ring1, p.ring1, 0, 0},
        {},
        {0, p.ring3, p.ring3 + 3072, p.ring3 + 4096, p.ring3, p.ring3, 0, 0},
        {0, p.ring4, p.ring4 + 3072, p.ring4 + 4096, p.ring4, p.ring4, 0, 0},
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(memcmp(&header->rings[i], &expected[i], sizeof(VdevRing)), 0) << "ring " << i + 1;
}

TEST_P(PublishTest, FitsExactlyButNotOneWordShort) {
    const Placement& p = GetParam();
    VideoDeviceLayout layout = *p.layout;
    // For Keld this is 1355775 * 4 = 5423100 bytes, 4 fewer than the regions need.
    layout.segment_size = (p.end_words - 1) * 4;
    dev_ = BuildStationDevice(layout, kKey, 1024, 768, 24);
    EXPECT_EQ(vdev_commit(dev_), 1);
    EXPECT_EQ(vdev_get_segment_id(dev_), -1);
    // With size 0 and no IPC_CREAT, shmget only looks the key up, so -1 means that nothing is
    // stored under it.
    EXPECT_EQ(shmget(kKey, 0, 0), -1) << "a layout that does not fit leaves no segment";
    // The header being built is kept, so the device can still be published.
    vdev_free(dev_);
    // The last region now ends exactly where the segment does. dev_ was freed above and is
    // overwritten below, so TearDown frees each device once.
    layout.segment_size = p.end_words * 4;
    dev_ = BuildStationDevice(layout, kKey, 1024, 768, 24);
    EXPECT_EQ(vdev_commit(dev_), 0);
}

INSTANTIATE_TEST_SUITE_P(Families, PublishTest, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

class SegmentTest : public IpcNamespaceTest {
protected:
    void TearDown() override {
        vdev_free(first_);
        vdev_free(second_);
    }
    // The caller owns the returned device and keeps it in first_ or second_ for TearDown. A failed
    // commit is recorded as a test failure, but the device is still returned.
    VirtualDevice* Publish(uint32_t key = kKey) {
        VirtualDevice* dev = BuildStationDevice(kKeldLayout, key, 800, 600, 16);
        EXPECT_EQ(vdev_commit(dev), 0);
        return dev;
    }
    VirtualDevice* first_ = nullptr;
    VirtualDevice* second_ = nullptr;
};

TEST_F(SegmentTest, RingWithALimitBeyondItsSizeKeepsAZeroDescriptorAndTheRestMoves) {
    first_ = BuildStationDevice(kKeldLayout, kKey, 800, 600, 16);
    // Ring 3 is 16384 bytes long, or 4096 words; the limit passed here is 4 bytes beyond that.
    vdev_set_ring(first_, 3, 16384, 16388);
    ASSERT_EQ(vdev_commit(first_), 0);
    auto* header = static_cast<VdevHeader*>(vdev_map(first_));
    ASSERT_NE(header, nullptr);
    const VdevRing zero{};
    EXPECT_EQ(memcmp(&header->rings[2], &zero, sizeof zero), 0);
    // Ring 3 still takes up its 4096 words: ring 4 and the frame buffer are at the same offsets as
    // in the Keld row of kPlacements.
    EXPECT_EQ(header->record.rings[3].offset, 16384u);
    EXPECT_EQ(header->record.fb_offset, 45056u);
    EXPECT_EQ(header->rings[3].start, 16384u);
}

TEST_F(SegmentTest, SegmentIsPrivateToItsCreatorAndIdZeroIsAValidSegment) {
    first_ = Publish();
    // The first segment of a fresh namespace gets id 0.
    EXPECT_EQ(vdev_get_segment_id(first_), 0);
    shmid_ds ds{};
    ASSERT_EQ(shmctl(vdev_get_segment_id(first_), IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0600);

    second_ = vdev_open(kKey);
    ASSERT_NE(second_, nullptr);
    EXPECT_EQ(vdev_get_segment_id(second_), 0);
    ASSERT_NE(vdev_map(second_), nullptr);
    EXPECT_EQ(vdev_map(second_), vdev_get_base(second_)) << "attached once";
    EXPECT_EQ(vdev_check_header(vdev_get_base(second_), vdev_get_mapped_size(second_)), VDEV_CHECK_OK);
    // vdev_destroy removes the segment and consumes the handle, so the pointer is cleared to keep
    // TearDown from freeing it again.
    vdev_destroy(second_);
    second_ = nullptr;
    EXPECT_EQ(vdev_open(kKey), nullptr);
}

TEST_F(SegmentTest, OpenWithoutSegmentAndKeyZeroGiveNull) {
    EXPECT_EQ(vdev_open(kKey), nullptr);
    // Key 0 is IPC_PRIVATE on Linux, which names no shared object, so it is refused for opening
    // and for publishing.
    EXPECT_EQ(vdev_open(0), nullptr);
    first_ = BuildStationDevice(kKeldLayout, 0, 800, 600, 16);
    EXPECT_EQ(vdev_commit(first_), 1);
    EXPECT_EQ(vdev_map(first_), nullptr) << "an unpublished device has nothing to attach";
}

TEST_F(SegmentTest, SecondCommitWithTheSameKeyReusesOurSegment) {
    first_ = Publish();
    second_ = Publish();
    EXPECT_EQ(vdev_get_segment_id(second_), vdev_get_segment_id(first_));
    EXPECT_EQ(vdev_commit(second_), 1) << "a published device has no header left to publish";
}

// Resident bytes of a segment of this IPC namespace, from /proc/sysvipc/shm.
long SegmentResidentBytes(int id) {
    FILE* table = fopen("/proc/sysvipc/shm", "r");
    if (!table) return -1;
    char line[512];
    long found = -1;
    // The heading line does not yield 15 numbers, so the match count skips it. The resident size
    // is the fifteenth column; -1 is answered when no row has the id.
    while (found < 0 && fgets(line, sizeof line, table)) {
        long key = 0, shmid = 0, size = 0, rss = 0;
        unsigned perms = 0;
        long cpid = 0, lpid = 0, nattch = 0, uid = 0, gid = 0, cuid = 0, cgid = 0, at = 0, dt = 0, ct = 0;
        if (sscanf(line, "%ld %ld %o %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld", &key, &shmid, &perms, &size,
                   &cpid, &lpid, &nattch, &uid, &gid, &cuid, &cgid, &at, &dt, &ct, &rss) == 15 &&
            shmid == id)
            found = rss;
    }
    fclose(table);
    return found;
}

// A new segment is zero already; filling it would make the kernel back all
// of it. A reused one must show nothing of what its last user drew.
TEST_F(SegmentTest, ANewSegmentIsNotFilledAndAReusedOneShowsNothingOld) {
    first_ = Publish();
    const long resident = SegmentResidentBytes(vdev_get_segment_id(first_));
    // Without this check the -1 of an unreadable table would pass the upper bound below.
    ASSERT_GE(resident, 0);
    EXPECT_LE(resident, 64 * 1024) << "of " << kKeldLayout.segment_size << " bytes";

    auto* header = static_cast<VdevHeader*>(vdev_map(first_));
    ASSERT_NE(header, nullptr);
    const VdevRecord record = header->record;  // a copy: the mapping goes
    auto* base = reinterpret_cast<uint8_t*>(header);
    // Offsets are widened before they are turned into bytes: word 45056 is byte 180224. The sizes
    // are bytes already.
    memset(base + uint64_t{record.fb_offset} * 4, 0x5A, record.fb_size);
    memset(base + uint64_t{record.cell_map_offset} * 4, 0x5A, record.cell_map_size);
    header->record.state = 0x5A5A;
    // Unmapping leaves the segment in place with the pattern in it, and the second device then
    // adopts exactly that.
    vdev_unmap(first_);

    second_ = Publish();
    ASSERT_EQ(vdev_get_segment_id(second_), vdev_get_segment_id(first_));
    header = static_cast<VdevHeader*>(vdev_map(second_));
    ASSERT_NE(header, nullptr);
    base = reinterpret_cast<uint8_t*>(header);
    // The state was 0x5A5A before, so a 1 shows that the commit wrote a new header over the old
    // one.
    EXPECT_EQ(header->record.state, 1u);
    for (auto [offset, size] :
         {std::pair{record.fb_offset, record.fb_size}, std::pair{record.cell_map_offset, record.cell_map_size}}) {
        const uint8_t* region = base + uint64_t{offset} * 4;
        EXPECT_EQ(std::count(region, region + size, 0), static_cast<long>(size)) << "region at word " << offset;
    }
}

// Commits in a child whose address space has no room left to attach the
// segment; answers what vdev_commit answered.
int CommitWithoutRoomToAttach(uint32_t key) {
    // The limit is set in a child because a lowered hard limit cannot be raised again without
    // privilege and would hamper the tests that follow.
    pid_t child = fork();
    if (child == 0) {
        VirtualDevice* dev = BuildStationDevice(kKeldLayout, key, 800, 600, 16);
        long pages = 0;
        FILE* statm = fopen("/proc/self/statm", "r");
        if (!dev || !statm || fscanf(statm, "%ld", &pages) != 1) _exit(90);
        fclose(statm);
        // Far less than the segment, enough for the commit's own work.
        const rlim_t room = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (1 << 20);
        // The first number in statm is the address space in pages. With 10000 pages of 4096 bytes
        // the limit is 40960000 + 1048576 = 42008576 bytes, and the 1 MiB to spare cannot hold a
        // Keld segment of over 5 MiB.
        const rlimit limit{room, room};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(91);
        // The exit status carries the commit's answer, while 90 and 91 mark a failed preparation.
        // _exit keeps the child from running the parent's exit handlers.
        _exit(vdev_commit(dev));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(SegmentTest, FailedAttachRemovesTheSegmentItMadeButNotAnAdoptedOne) {
    // Nothing is under the key yet, so the child creates the segment itself and has to take it
    // away again when the attach fails.
    EXPECT_EQ(CommitWithoutRoomToAttach(kKey), 1);
    EXPECT_EQ(shmget(kKey, 0, 0), -1) << "no empty segment left under the key";

    first_ = Publish();
    // Now the child adopts the published segment; removing it after the same failure would destroy
    // what the parent still uses.
    EXPECT_EQ(CommitWithoutRoomToAttach(kKey), 1);
    EXPECT_EQ(shmget(kKey, 0, 0), vdev_get_segment_id(first_)) << "the published one stays";
    ASSERT_NE(vdev_map(first_), nullptr);
    EXPECT_EQ(vdev_check_header(vdev_get_base(first_), vdev_get_mapped_size(first_)), VDEV_CHECK_OK);
}

// Leaves a segment and a queue under the key that another user created.
void SquatAsAnotherUser(uint32_t key, int segment_mode) {
    // The child switches its user id so that the kernel records 65534 as the creator, which needs
    // the privilege to change ids. The objects outlive the child because System V objects are not
    // tied to a process. ASSERT needs a void function, so the caller checks for failure with
    // ASSERT_NO_FATAL_FAILURE.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setresuid(65534, 65534, 65534) != 0) _exit(3);
        if (shmget(key, 6 << 20, IPC_CREAT | segment_mode) < 0) _exit(4);
        if (msgget(key, IPC_CREAT | 0666) < 0) _exit(5);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SegmentTest, ObjectsOfAnotherUserUnderTheKeyAreReplacedNotAdopted) {
    // Mode 0666 would let the parent attach the segment, so the decision to replace it has to rest
    // on the creator and not on a permission error.
    ASSERT_NO_FATAL_FAILURE(SquatAsAnotherUser(kKey, 0666));
    const int squatted_segment = shmget(kKey, 0, 0);
    const int squatted_queue = msgget(kKey, 0);
    ASSERT_GE(squatted_segment, 0);
    ASSERT_GE(squatted_queue, 0);

    first_ = Publish();
    EXPECT_NE(vdev_get_segment_id(first_), squatted_segment);
    shmid_ds ds{};
    ASSERT_EQ(shmctl(vdev_get_segment_id(first_), IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_perm.cuid, geteuid());
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0600);
    EXPECT_EQ(shmctl(squatted_segment, IPC_STAT, &ds), -1) << "the squatted segment is gone";

    const int queue = station_queue_create(kKey);
    ASSERT_GE(queue, 0);
    EXPECT_NE(queue, squatted_queue);
    msqid_ds qs{};
    ASSERT_EQ(msgctl(queue, IPC_STAT, &qs), 0);
    EXPECT_EQ(qs.msg_perm.cuid, geteuid());
    EXPECT_EQ(qs.msg_perm.mode & 0777, 0600);
    EXPECT_EQ(station_queue_create(kKey), queue) << "our own queue is adopted";
    EXPECT_EQ(station_queue_create(0), -1);
}

TEST_F(SegmentTest, OurOwnSegmentThatIsTooSmallIsRefused) {
    // Here the creator is the same user, so the case above does not apply: 4096 bytes cannot hold
    // the regions and the commit answers 1.
    ASSERT_GE(shmget(kKey, 4096, IPC_CREAT | 0600), 0);
    first_ = BuildStationDevice(kKeldLayout, kKey, 800, 600, 16);
    EXPECT_EQ(vdev_commit(first_), 1);
}

TEST_F(SegmentTest, CreateAcceptsOnlyTheFourTypes) {
    // The accepted types are the single bits 1 to 8; 3 and 5 are combinations and 16 is the next
    // bit up.
    for (int type : {0, 3, 5, 16, -1}) EXPECT_EQ(vdev_create(type, 65536), nullptr) << type;
    for (int type : {1, 2, 4, 8}) {
        VirtualDevice* dev = vdev_create(type, 65536);
        ASSERT_NE(dev, nullptr) << type;
        EXPECT_STREQ(vdev_get_name(dev), "0");
        vdev_free(dev);
    }
}

TEST_F(SegmentTest, SettersWriteIntoTheAttachedSegment) {
    first_ = Publish();
    auto* header = static_cast<VdevHeader*>(vdev_map(first_));
    ASSERT_NE(header, nullptr);
    VdevRecord& r = header->record;
    const VdevRecord before = r;

    // Mode numbers start at 1. The numbers 64 and 0 and a width of zero are each refused without
    // touching the record.
    vdev_add_mode(first_, 64, 800, 600);
    vdev_add_mode(first_, 0, 800, 600);
    vdev_add_mode(first_, 4, 0, 600);
    EXPECT_EQ(memcmp(&before, &r, sizeof r), 0);
    vdev_add_mode(first_, 5, 800, 600);
    vdev_add_mode(first_, 2, 640, 480);
    // Mode 5 raised the count from 3 to 5, and rewriting mode 2 does not lower it.
    EXPECT_EQ(r.mode_count, 5u);
    EXPECT_EQ(r.modes[4], 800u << 16 | 600);
    EXPECT_EQ(r.modes[1], 640u << 16 | 480);

    vdev_set_state(first_, 0);
    EXPECT_EQ(r.state, 0u);

    // A Keld device has no extra region, so enabling one clears it instead.
    r.extra_count = 7;
    // The flag and a nonzero count are planted first, so that the clearing can be seen.
    r.flags |= VDEV_FLAG_EXTRA_ENABLED;
    vdev_enable_extra_memory(first_, 1);
    EXPECT_EQ(r.flags & VDEV_FLAG_EXTRA_ENABLED, 0u);
    EXPECT_EQ(r.extra_count, 0u);

    vdev_unmap(first_);
    vdev_set_state(first_, 1);  // neither attached nor building: nothing to write
    EXPECT_EQ(vdev_get_base(first_), nullptr);
}

// The frame buffer's rows are the width's bytes padded to 4, whatever the
// record's 16-pixel stride says: the two differ at widths that are not a
// multiple of 16, where a reader using the stride would shear the picture.
TEST(FramePitch, RowsArePaddedToFourBytesNotToSixteenPixels) {
    // At 1366 pixels and 24 bits the pitch is 1366 * 3 = 4098, padded to 4100, while the stride
    // first rounds the width to 1376 and gives 4128. At 1023 both agree: 3069 pads to 3072, and
    // 1023 rounds up to 1024 pixels, also 3072 bytes.
    struct Case {
        uint32_t width, bits, pitch, stride;
    } const cases[] = {
        {1366, 24, 4100, 4128}, {1366, 16, 2732, 2752}, {1366, 8, 1368, 1376},
        {803, 16, 1608, 1632},  {1023, 24, 3072, 3072}, {1024, 24, 3072, 3072},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vdev_frame_pitch(c.width, c.bits), c.pitch) << c.width << " x " << c.bits << " bits";
        EXPECT_EQ(vdev_record_stride(c.width, c.bits), c.stride) << c.width << " x " << c.bits << " bits";
    }
}

}  // namespace
