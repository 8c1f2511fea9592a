// hv-segproducer: draws into a station's virtual video segment from the
// command line, standing in for the display driver in manual tests.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "segproducer/segment_producer.h"
#include "segproducer/station_device.h"

namespace {

const char kUsage[] =
    "usage: hv-segproducer KEY COMMAND [ARGUMENTS]\n"
    "  create WIDTH HEIGHT BITS        make the station's segment as the daemon does\n"
    "  fill X Y WIDTH HEIGHT COLOUR    fill an area (0xRRGGBB, or an index at 8 bits)\n"
    "  pattern SEED                    fill the screen with a pseudo-random pattern\n"
    "  mode WIDTH HEIGHT BITS          change the current mode\n"
    "  copy X Y WIDTH HEIGHT DX DY     copy the area at (X+DX, Y+DY) to (X, Y)\n"
    "  cursor X Y                      show a block cursor with its hot spot at (X, Y)\n"
    "  hide                            hide the cursor\n";

// Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so "010" is 8. The range spans
// signed coordinates and full 32-bit values alike: "-5" and "0xFFFFFFFF" pass, "4294967296" does
// not. Empty text fails on `end`, and "12px" on the character left over.
bool ParseNumber(const char* text, long long& value) {
    char* end = nullptr;
    // strtoll reports overflow only through errno and does not clear it on success.
    errno = 0;
    value = strtoll(text, &end, 0);
    return errno == 0 && end != text && *end == '\0' && value >= INT32_MIN && value <= UINT32_MAX;
}

// Stops at the first bad argument, after naming it. A count of 0 succeeds with an empty vector, as
// "hide" needs.
bool ParseAll(char** args, int count, std::vector<long long>& values) {
    values.resize(count);
    for (int i = 0; i < count; ++i)
        if (!ParseNumber(args[i], values[i])) {
            fprintf(stderr, "hv-segproducer: not a number: %s\n", args[i]);
            return false;
        }
    return true;
}

// Showing and hiding pass the same planes and hot spot and differ only in `visible`.
bool BlockCursor(SegmentProducer& producer, bool visible) {
    uint8_t image[VDEV_CURSOR_PLANE_BYTES];
    uint8_t mask[VDEV_CURSOR_PLANE_BYTES];
    memset(image, 0xFF, sizeof image);
    memset(mask, 0, sizeof mask);
    return producer.SetCursor(image, mask, 0, 0, visible);
}

// Returns the exit status: 0 when done, 1 when the producer refuses, 2 for wrong usage. Filling
// and the pattern report no result, so they count as done.
int Run(SegmentProducer& producer, const std::string& command, char** args, int count) {
    struct Command {
        const char* name;
        int arguments;
    };
    // The counts guard the indexing of `v` below: "copy" reads v[0] to v[5] and so needs 6. A new
    // command needs a branch of its own too, since the last else treats whatever is left as
    // "hide".
    static const Command kCommands[] = {{"fill", 5}, {"pattern", 1}, {"mode", 3},
                                        {"copy", 6}, {"cursor", 2},  {"hide", 0}};
    const Command* found = nullptr;
    for (const Command& c : kCommands)
        if (command == c.name) found = &c;
    std::vector<long long> v;
    // The order matters: `found` is tested before it is used, and numbers are parsed only once
    // their count is right.
    if (!found || count != found->arguments || !ParseAll(args, count, v)) {
        fputs(kUsage, stderr);
        return 2;
    }
    bool ok = true;
    if (command == "fill") {
        producer.FillRect(v[0], v[1], v[2], v[3], static_cast<uint32_t>(v[4]));
    } else if (command == "pattern") {
        producer.Pattern(static_cast<uint32_t>(v[0]));
    } else if (command == "mode") {
        ok = producer.SetMode(v[0], v[1], v[2]);
    } else if (command == "copy") {
        ok = producer.CopyRect(v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (command == "cursor") {
        ok = BlockCursor(producer, true);
        // The move is made whatever SetCursor answered; the exit status follows SetCursor alone.
        producer.MoveCursor(v[0], v[1]);
    } else {
        ok = BlockCursor(producer, false);
    }
    if (!ok) fprintf(stderr, "hv-segproducer: %s refused\n", command.c_str());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    long long key = 0;
    // ParseNumber lets negative numbers through, so the sign is checked here; what remains fits
    // the uint32_t casts below.
    if (argc < 3 || !ParseNumber(argv[1], key) || key <= 0) {
        fputs(kUsage, stderr);
        return 2;
    }
    // Handled before Attach, because this command makes the segment that the others attach to.
    if (std::string(argv[2]) == "create") {
        std::vector<long long> v;
        // Six are the program, the key, "create" and three numbers.
        if (argc != 6 || !ParseAll(argv + 3, 3, v)) {
            fputs(kUsage, stderr);
            return 2;
        }
        VirtualDevice* dev = BuildStationDevice(kKeldLayout, static_cast<uint32_t>(key), v[0], v[1], v[2]);
        // The outcome is kept before the device is freed, which happens whether or not the commit
        // worked.
        bool made = dev && vdev_commit(dev) == 0;
        if (dev) vdev_free(dev);
        if (!made) fprintf(stderr, "hv-segproducer: cannot create the segment\n");
        return made ? 0 : 1;
    }
    SegmentProducer producer;
    if (!producer.Attach(static_cast<uint32_t>(key))) {
        fprintf(stderr, "hv-segproducer: %s\n", producer.Error().c_str());
        return 1;
    }
    // At least three arguments are certain here, so the count passed on is 0 or more.
    return Run(producer, argv[2], argv + 3, argc - 3);
}
