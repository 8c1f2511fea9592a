// The screen encoder against the machine's limits and general-purpose
// compressors on the same pixels: ms per frame (median, p95), bytes per
// frame, Mpixel/s and the record mix for every scenario, screen mode and
// capability profile, printed as a table and written as CSV.
//
//   hvltsd_encoder_bench [--smoke] [--frames N] [--filter TEXT[,TEXT...]] [--csv PATH]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_anchors.h"
#include "bench_scenarios.h"
#include "cellstream/encoder_caps.h"
#include "jpeg/jpeg_cell_buffer.h"
#include "packet_records.h"
#include "screen_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kCell = 8;
// The tick% column gives the median time as a share of this: 5 ms shows as 10%.
constexpr double kTickMs = 50.0;

// One set of client capabilities. With `magic` false, both the magic and the extension word are
// sent as zero.
struct Profile {
    const char* name;
    bool magic;
    uint32_t feature_word;
    uint32_t max_packet;
};

constexpr uint32_t kDeviceClient = 0x1001F;
// P0 no capabilities; P1 the device client's; P2 with YUV, PackBits and JPEG cells; P3 YUV only.
constexpr Profile kProfiles[] = {
    {"P0", false, 0, 0},
    {"P1", true, kDeviceClient, 65536},
    {"P2", true, kDeviceClient | kFeatureYuvCells | kFeaturePackBitsYuv | kFeatureJpegCells, 65536},
    {"P3", true, kDeviceClient | kFeatureYuvCells | kFeaturePackBitsYuv, 65536},
};

struct Options {
    bool smoke = false;
    unsigned frames = 30;
    std::string filter;
    std::string csv = "encoder_bench.csv";
};

// Bytes, packets, marked pixels and the mix are summed over the measured frames and then divided
// into means by run_case. The times are percentiles, so one slow frame does not shift the median
// much.
struct CaseResult {
    std::string name;
    double median_ms = 0, p95_ms = 0, first_packet_ms = 0, bytes = 0, packets = 0, marked_pixels = 0;
    AnchorFigures anchors;  // medians over the frames
    std::map<std::string, double> mix;
};

// Nearest-rank percentile on a sorted copy, 0 for no samples. With 30 samples the median is index
// 0.5 * 29 + 0.5 = 15, and p95 is index 28, the second largest. With two samples the median is the
// larger one.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Folds record names into the groups shown in the mix column. Names not in the table pass through
// unchanged, so an unlisted record still shows up under its own name.
std::string record_kind(const std::string& name) {
    if (name.rfind("REP", 0) == 0) return "REP";
    if (name.rfind("long REP", 0) == 0) return "REP";
    static const std::map<std::string, std::string> kShortGroups = {
        {"short 0", "RECT_COMPRESSED"}, {"short 1", "RECT_NOPAL"}, {"short 4", "HUE"}, {"short 5", "PAL"},
        {"short 6", "PAL_REUSE"},       {"short 7", "YUV/JPEG"}};
    const auto known = kShortGroups.find(name);
    return known == kShortGroups.end() ? name : known->second;
}

// The encoder over its own frame buffer and state map, with a clock past the copy hold-off.
class EncoderUnderTest {
public:
    EncoderUnderTest(const Profile& profile, BenchFrame& frame)
        : frame_(frame), cell_map_(61440), encoder_([this] { return now_; }) {
        // The encoder receives raw addresses of the cell map and the frame's pixels. The frame
        // must therefore outlive this object, and its pixel vector must not reallocate while the
        // encoder runs.
        encoder_.Reset(cell_map_.data(), frame.pixels.data(), cell_map_.size(), frame.pixels.size());
        EncoderCaps caps{};
        caps.magic = profile.magic ? kEncoderCapsMagic : 0;
        caps.feature_word = profile.feature_word;
        caps.max_packet = profile.max_packet;
        caps.extension_word = profile.magic ? kExtensionShortForms : 0;
        std::array<uint8_t, kEncoderCapsSize> bytes{};
        caps.ToBytes(bytes);
        encoder_.Init(bytes);
        // Moves the clock from 5000 to 6000 between Init and SetMode. It then stands still, so
        // what the encoder reads from it does not depend on how fast the machine is.
        now_ += 1000;
        encoder_.SetMode(frame.width, frame.height, frame.bytes_per_pixel * 8);
        // Sized from the encoder's own switches after Init, not from the profile, whose max_packet
        // is 0 for P0.
        packet_.resize(encoder_.Switches().max_packet);
        block_.resize(kJpegCellsBodyMax + 8);
        // The record parser needs the pixel size used inside the packets, which is 2 bytes in
        // rgb565 mode even when the frame itself has 24 bits.
        context_.depth = encoder_.Switches().rgb565_mode || frame.bytes_per_pixel == 2 ? 2 : frame.bytes_per_pixel;
        context_.pack_3bit = encoder_.Switches().pack_3bit;
    }

    // Reports the change and drains the encoder as the video relay does;
    // the milliseconds spent in the encoder, and in `first_packet_ms` those
    // until the first packet was out.
    double Encode(const FrameChange& change, CaseResult* stats, double* first_packet_ms = nullptr) {
        double ms = 0;
        auto start = Clock::now();
        // The copy goes in before the marks, as FrameChange requires. If the encoder declines it,
        // the destination is marked dirty so that its pixels still get sent.
        if (change.copy && !encoder_.CopyRect(change.copy->destination, change.copy->source_x, change.copy->source_y))
            encoder_.AddDirtyRect(change.copy->destination);
        for (const EncoderRect& r : change.dirty) encoder_.AddDirtyRect(r);
        for (;;) {
            const int n = encoder_.BuildPacket(packet_);
            // Both builders are asked in every round, and draining ends when neither has output.
            // Stopping at the first empty packet could leave JPEG blocks behind.
            const int m = encoder_.BuildJpegCellsBlock(block_);
            // The clock stops here and restarts at the end of the round, so counting and parsing
            // records stay out of the result. The final round, which produces nothing, is
            // included.
            ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // Zero means "not set yet", so the caller must pass in 0. The value covers reporting
            // the change plus the first round.
            if (first_packet_ms && *first_packet_ms == 0) *first_packet_ms = ms;
            if (n <= 0 && m <= 0) break;
            if (stats) {
                // Bytes include packets and JPEG blocks, while `packets` counts packets alone. A
                // negative result adds nothing.
                stats->bytes += double(std::max(n, 0) + std::max(m, 0));
                stats->packets += n > 0 ? 1 : 0;
                if (m > 0) stats->mix["JPEG_CELLS"] += 1;
                for (const std::string& name :
                     packet_records(std::span(packet_).first(size_t(std::max(n, 0))), context_))
                    stats->mix[record_kind(name)] += 1;
            }
            start = Clock::now();
        }
        return ms;
    }

private:
    BenchFrame& frame_;
    std::vector<uint8_t> cell_map_;
    // Declared before encoder_ so that it is initialised before the clock callback could read it.
    // That callback captures `this`, so the object must stay where it was constructed.
    uint32_t now_ = 5000;
    ScreenEncoder encoder_;
    std::vector<uint8_t> packet_, block_;
    RecordContext context_;
};

// Lists the cells touched by the copy destination and the marks, in row order. Going through a
// bitmap counts a cell once even where rectangles overlap, as the two strips of a window drag do.
// Rectangles must lie inside the frame; there is no bounds check.
std::vector<CellPosition> cells_of(const FrameChange& change, const BenchFrame& f) {
    const uint32_t columns = (f.width + kCell - 1) / kCell, rows = (f.height + kCell - 1) / kCell;
    std::vector<bool> marked(size_t(columns) * rows, false);
    auto mark = [&](const EncoderRect& r) {
        // Skips empty rectangles, whose x1 - 1 could otherwise wrap to a huge cell number.
        if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
        // The end is exclusive, so the last cell comes from the last pixel inside: columns 96 to
        // 101 end at pixel 100 and touch cell 12 alone.
        for (uint32_t y = uint32_t(r.y0) / kCell; y <= uint32_t(r.y1 - 1) / kCell; ++y)
            for (uint32_t x = uint32_t(r.x0) / kCell; x <= uint32_t(r.x1 - 1) / kCell; ++x)
                marked[size_t(y) * columns + x] = true;
    };
    if (change.copy) mark(change.copy->destination);
    for (const EncoderRect& r : change.dirty) mark(r);
    std::vector<CellPosition> cells;
    for (size_t k = 0; k < marked.size(); ++k)
        if (marked[k]) cells.push_back({uint32_t(k % columns), uint32_t(k / columns)});
    return cells;
}

std::vector<CellPosition> changed_cells(std::span<const CellPosition> marked, const BenchFrame& f,
                                        const std::vector<uint8_t>& before) {
    // Keeps the marked cells whose pixels really differ from the previous frame, leaving a cell at
    // its first differing row. A screen that is marked but unchanged gives an empty list.
    std::vector<CellPosition> changed;
    for (const CellPosition& c : marked)
        for (uint32_t r = 0; r < kCell && c.y * kCell + r < f.height; ++r) {
            const size_t at = (size_t(c.y) * kCell + r) * f.pitch + size_t(c.x) * kCell * f.bytes_per_pixel;
            // Cells at the right edge are narrower, and the padding at the end of a row is not
            // compared.
            const size_t bytes = size_t(std::min(kCell, f.width - c.x * kCell)) * f.bytes_per_pixel;
            if (std::memcmp(before.data() + at, f.pixels.data() + at, bytes) != 0) {
                changed.push_back(c);
                break;
            }
        }
    return changed;
}

CaseResult run_case(const Scenario& scenario, const Profile& profile, uint32_t w, uint32_t h, uint32_t bits,
                    const Options& options) {
    // Paints the first screen, lets the encoder drain it, then alternates step and Encode. Encoder
    // time is taken first, and the reference methods then run on the same frame. The frame is
    // declared before the encoder, so it is destroyed after it.
    CaseResult result;
    BenchFrame frame(w, h, bits);
    scenario.paint(frame);
    EncoderUnderTest encoder(profile, frame);
    encoder.Encode({}, nullptr);  // the first full screen
    std::vector<uint8_t> shadow;
    std::vector<double> times, first_packet, copy_compare, jpeg_ms, zlib_ms, lz4_ms, jpeg_bytes, zlib_bytes, lz4_bytes;
    const unsigned warm_up = options.smoke ? 1 : 3;
    // Warm-up frames go through the encoder unrecorded but use up frame numbers, so the scenario
    // sees an unbroken count: by default 3 + 30 steps, with frames 3 to 32 measured.
    for (unsigned i = 0; i < warm_up + options.frames; ++i) {
        // Must be copied before the step, which changes the frame in place.
        const std::vector<uint8_t> before = frame.pixels;
        FrameChange change;
        scenario.step(frame, i, change);
        const bool measured = i >= warm_up;
        double first_ms = 0;
        const double ms = encoder.Encode(change, measured ? &result : nullptr, &first_ms);
        if (!measured) continue;
        times.push_back(ms);
        first_packet.push_back(first_ms);
        const std::vector<CellPosition> marked = cells_of(change, frame);
        // Counts whole 64-pixel cells, even where a mark covers a part of a cell or the screen
        // edge cuts it.
        result.marked_pixels += double(marked.size() * kCell * kCell);
        const std::vector<CellPosition> changed = changed_cells(marked, frame, before);
        AnchorFigures a;
        // The copy-and-compare reference gets all marked cells, as the encoder does. JPEG and the
        // compressors get just the changed ones, so their figures do not include unchanged pixels.
        a.copy_compare_ms = time_copy_compare(frame, shadow, marked);
        time_jpeg(frame, changed, a);
        time_compressors(gather_cells(frame, changed), a);
        copy_compare.push_back(a.copy_compare_ms);
        jpeg_ms.push_back(a.jpeg_ms), jpeg_bytes.push_back(double(a.jpeg_bytes));
        zlib_ms.push_back(a.zlib1_ms), zlib_bytes.push_back(double(a.zlib1_bytes));
        lz4_ms.push_back(a.lz4_ms), lz4_bytes.push_back(double(a.lz4_bytes));
    }
    // parse() keeps `frames` at 1 or more, so the divisions below have a nonzero divisor.
    const double n = double(options.frames);
    result.median_ms = percentile(times, 0.5);
    result.p95_ms = percentile(times, 0.95);
    result.first_packet_ms = percentile(first_packet, 0.5);
    result.bytes /= n, result.packets /= n, result.marked_pixels /= n;
    for (auto& [kind, count] : result.mix) count /= n;
    result.anchors.copy_compare_ms = percentile(copy_compare, 0.5);
    result.anchors.jpeg_ms = percentile(jpeg_ms, 0.5);
    result.anchors.jpeg_bytes = size_t(percentile(jpeg_bytes, 0.5));
    result.anchors.zlib1_ms = percentile(zlib_ms, 0.5);
    result.anchors.zlib1_bytes = size_t(percentile(zlib_bytes, 0.5));
    result.anchors.lz4_ms = percentile(lz4_ms, 0.5);
    result.anchors.lz4_bytes = size_t(percentile(lz4_bytes, 0.5));
    return result;
}

// Joins the means with spaces, so the separators add no commas to the CSV row. Counts are rounded
// to whole numbers: a kind seen once in 30 frames appears as 0.
std::string mix_text(const CaseResult& r) {
    std::string text;
    char item[64];
    for (const auto& [kind, count] : r.mix) {
        std::snprintf(item, sizeof item, "%s%s:%.0f", text.empty() ? "" : " ", kind.c_str(), count);
        text += item;
    }
    return text;
}

// The column order here must match print_row. The CSV also has lz4_ms, which the table leaves out.
void print_header(FILE* csv) {
    std::printf("%-44s %8s %8s %8s %6s %10s %7s %8s %8s %6s %9s %8s %9s %8s %9s %8s  %s\n", "case", "ms_med", "ms_p95",
                "ms_1st", "tick%", "bytes/f", "pkts/f", "Mpix/s", "A1_ms", "xA1", "jpeg_B", "jpeg_ms", "zlib1_B",
                "zlib1_ms", "lz4_B", "xzlib1_B", "record mix per frame");
    std::fprintf(
        csv,
        "case,ms_median,ms_p95,ms_first_packet,tick_share,bytes_per_frame,packets_per_frame,mpixel_per_s,a1_memcpy_"
        "memcmp_ms,"
        "ratio_to_a1,jpeg_bytes,jpeg_ms,zlib1_bytes,zlib1_ms,lz4_bytes,lz4_ms,bytes_ratio_to_zlib1,record_mix\n");
}

void print_row(const CaseResult& r, FILE* csv) {
    // Pixels per millisecond divided by 1000 is Mpixel/s: 2073600 pixels in 10 ms give 207.4. A
    // zero denominator here or in the ratios below prints 0.
    const double mpix = r.median_ms > 0 ? r.marked_pixels / 1e3 / r.median_ms : 0;
    const double x_a1 = r.anchors.copy_compare_ms > 0 ? r.median_ms / r.anchors.copy_compare_ms : 0;
    // This sets mean encoder bytes per frame against the median zlib size.
    const double x_zlib = r.anchors.zlib1_bytes > 0 ? r.bytes / double(r.anchors.zlib1_bytes) : 0;
    const std::string mix = mix_text(r);
    // The table shows the tick share as a percentage, the CSV as a fraction.
    std::printf("%-44s %8.3f %8.3f %8.3f %6.1f %10.0f %7.1f %8.1f %8.3f %6.2f %9zu %8.3f %9zu %8.3f %9zu %8.2f  %s\n",
                r.name.c_str(), r.median_ms, r.p95_ms, r.first_packet_ms, 100 * r.median_ms / kTickMs, r.bytes,
                r.packets, mpix, r.anchors.copy_compare_ms, x_a1, r.anchors.jpeg_bytes, r.anchors.jpeg_ms,
                r.anchors.zlib1_bytes, r.anchors.zlib1_ms, r.anchors.lz4_bytes, x_zlib, mix.c_str());
    std::fprintf(csv, "%s,%.4f,%.4f,%.4f,%.4f,%.0f,%.2f,%.2f,%.4f,%.3f,%zu,%.4f,%zu,%.4f,%zu,%.4f,%.3f,%s\n",
                 r.name.c_str(), r.median_ms, r.p95_ms, r.first_packet_ms, r.median_ms / kTickMs, r.bytes, r.packets,
                 mpix, r.anchors.copy_compare_ms, x_a1, r.anchors.jpeg_bytes, r.anchors.jpeg_ms, r.anchors.zlib1_bytes,
                 r.anchors.zlib1_ms, r.anchors.lz4_bytes, r.anchors.lz4_ms, x_zlib, mix.c_str());
}

// `filter`: comma-separated parts of case names, any of which selects a case.
bool selected(const std::string& name, const std::string& filter) {
    // The name tested includes mode and profile, as in "1920x1080x24 P2 text/full", so a part can
    // select by any of these.
    if (filter.empty()) return true;
    for (size_t at = 0; at <= filter.size();) {
        // For "P1,text" the parts are 0 to 2 and 3 to 7; `at` then becomes 8 and the loop ends.
        // Empty parts are skipped, since an empty string would match every name.
        const size_t end = std::min(filter.find(',', at), filter.size());
        if (end > at && name.find(filter.substr(at, end - at)) != std::string::npos) return true;
        at = end + 1;
    }
    return false;
}

// Returns false for an unknown option and for one whose value is absent, which makes main print
// the usage. A frame count that is not a number reads as 0 and is raised to 1.
bool parse(int argc, char** argv, Options& options) {
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const bool has_value = k + 1 < argc;
        if (arg == "--smoke")
            options.smoke = true;
        else if (arg == "--frames" && has_value)
            options.frames = unsigned(std::max(1, std::atoi(argv[++k])));
        else if (arg == "--filter" && has_value)
            options.filter = argv[++k];
        else if (arg == "--csv" && has_value)
            options.csv = argv[++k];
        else
            return false;
    }
    // Applied after all arguments are read, so the order of --smoke and --frames does not matter.
    if (options.smoke) options.frames = std::min(options.frames, 2u);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--smoke] [--frames N] [--filter TEXT] [--csv PATH]\n", argv[0]);
        return 2;
    }
    struct Mode {
        uint32_t w, h, bits;
    };
    std::vector<Mode> modes = {{1920, 1080, 24}, {1920, 1080, 16}, {1280, 1024, 24}, {1280, 1024, 16}};
    if (options.smoke) modes = {{64, 64, 24}, {64, 64, 16}};
    // Opened before any case runs, so a bad path fails at once and not after a long measurement.
    // An existing file is overwritten.
    FILE* csv = std::fopen(options.csv.c_str(), "w");
    if (!csv) {
        std::perror(options.csv.c_str());
        return 1;
    }
    print_header(csv);
    for (const Mode& mode : modes) {
        // The scenario list lives for this loop alone, so one mode's paintings are released before
        // the next mode starts.
        for (const Scenario& scenario : make_scenarios(mode.w, mode.h, mode.bits))
            for (const Profile& profile : kProfiles) {
                char name[128];
                std::snprintf(name, sizeof name, "%ux%ux%u %s %s", mode.w, mode.h, mode.bits, profile.name,
                              scenario.name.c_str());
                if (!selected(name, options.filter)) continue;
                CaseResult r = run_case(scenario, profile, mode.w, mode.h, mode.bits, options);
                r.name = name;
                print_row(r, csv);
                // Shows finished rows during a long run even when the output goes to a pipe.
                std::fflush(stdout);
            }
    }
    std::fclose(csv);
    return 0;
}
