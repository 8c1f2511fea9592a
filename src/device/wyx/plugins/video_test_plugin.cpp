// Test plug-in for the screen slot: decodes the cell stream with the
// reference decoder and writes the frame as a PNG (the path named by
// HV_TEST_VIDEO_PNG) at stop and whenever "<path>.request" appears. For
// benchmarks, HV_TEST_VIDEO_MARK names a file of "<x> <y> <rrggbb>" lines:
// the first decoded frame with all those colours writes the time it was
// decoded (CLOCK_MONOTONIC, nanoseconds) to "<file>.seen" and removes it.
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cellstream/cell_decoder.h"
#include "linkwire/client_descriptor_builder.h"
#include "test_plugin.h"

namespace {

ClientContext* g_context = nullptr;
wyx_test_plugin::RunGate g_gate;
std::mutex g_mutex;  // the decoder: dispatch on the main thread, the snapshot on the run thread
std::unique_ptr<CellDecoder> g_decoder;
unsigned g_refused = 0;

std::string png_path() {
    const char* path = std::getenv("HV_TEST_VIDEO_PNG");
    return path ? path : "";
}

// The same capability record the device sends, so that the stream reads as
// the server's encoder wrote it.
EncoderSwitches device_switches(const ClientContext& context) {
    linkwire::ClientDescriptorProfile profile;
    profile.jpeg_disabled = context.stream_capable == 0;
    linkwire::ClientDescriptor descriptor = linkwire::InitClientDescriptor(profile);
    linkwire::WriteCapabilityWords(descriptor, profile);
    return derive_encoder_switches(EncoderCaps::FromDescriptor(linkwire::RecordBytes(descriptor)));
}

// RGB of one frame pixel: RGB565 at 16 bits, blue-green-red bytes at 24 and 32.
void to_rgb(const DecodedFrame& frame, unsigned x, unsigned y, uint8_t* rgb) {
    const auto pixel = frame.Pixel(x, y);
    if (frame.bits_per_pixel == 16) {
        const unsigned value = pixel[0] | pixel[1] << 8;
        rgb[0] = uint8_t((value >> 11 & 0x1F) << 3);
        rgb[1] = uint8_t((value >> 5 & 0x3F) << 2);
        rgb[2] = uint8_t((value & 0x1F) << 3);
    } else if (frame.bytes_per_pixel >= 3) {
        rgb[0] = pixel[2];
        rgb[1] = pixel[1];
        rgb[2] = pixel[0];
    } else {
        rgb[0] = rgb[1] = rgb[2] = pixel[0];
    }
}

// Written to a temporary name and renamed, so a reader never sees half a file.
void write_png(const std::string& path) {
    if (path.empty()) return;
    std::lock_guard lock(g_mutex);
    const DecodedFrame empty;
    const DecodedFrame& frame = g_decoder ? g_decoder->Frame() : empty;
    const unsigned width = frame.HasMode() ? frame.width : 1;
    const unsigned height = frame.HasMode() ? frame.height : 1;
    const std::string temporary = path + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        unlink(temporary.c_str());
        return;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            if (frame.HasMode()) to_rgb(frame, x, y, &row[size_t(x) * 3]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    std::rename(temporary.c_str(), path.c_str());
}

struct MarkPixel {
    unsigned x = 0, y = 0;
    uint32_t rgb = 0;
};

std::vector<MarkPixel> read_mark(const std::string& path) {
    std::vector<MarkPixel> pixels;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        MarkPixel pixel;
        if (std::sscanf(line.c_str(), "%u %u %x", &pixel.x, &pixel.y, &pixel.rgb) == 3) pixels.push_back(pixel);
    }
    return pixels;
}

// Called with the decoder locked, after each message.
void check_mark(const DecodedFrame& frame) {
    static const char* mark = std::getenv("HV_TEST_VIDEO_MARK");
    if (!mark || !frame.HasMode() || access(mark, F_OK) != 0) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::vector<MarkPixel> pixels = read_mark(mark);
    if (pixels.empty()) return;
    for (const MarkPixel& pixel : pixels) {
        if (pixel.x >= frame.width || pixel.y >= frame.height) return;
        uint8_t rgb[3];
        to_rgb(frame, pixel.x, pixel.y, rgb);
        if ((uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]) != pixel.rgb) return;
    }
    const std::string seen = std::string(mark) + ".seen";
    std::ofstream(seen + ".tmp") << int64_t(now.tv_sec) * 1000000000 + now.tv_nsec << "\n";
    std::rename((seen + ".tmp").c_str(), seen.c_str());
    unlink(mark);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) PluginCap cap = {1, 1, 1};

__attribute__((visibility("default"))) int init(ClientContext* context, int) {
    g_context = context;
    std::lock_guard lock(g_mutex);
    g_decoder = std::make_unique<CellDecoder>(device_switches(*context));
    return 0;
}

__attribute__((visibility("default"))) void* run(void*) {
    const std::string path = png_path();
    const std::string request = path + ".request";
    while (g_gate.Wait(std::chrono::milliseconds(100))) {
        if (!path.empty() && access(request.c_str(), F_OK) == 0) {
            write_png(path);
            unlink(request.c_str());
        }
    }
    return nullptr;
}

__attribute__((visibility("default"))) int stop() {
    g_gate.Stop();
    write_png(png_path());
    return 0;
}

__attribute__((visibility("default"))) int dispatch(SlotRxHeader* header) {
    const auto message = wyx_test_plugin::read_body(g_context, header);
    if (!message) return -1;
    std::lock_guard lock(g_mutex);
    if (!g_decoder->DecodeMessage(*message)) ++g_refused;
    check_mark(g_decoder->Frame());
    return 0;
}

// a = 1: the number of messages the decoder refused.
__attribute__((visibility("default"))) int sass(ClientContext*, uint32_t a, uint32_t) {
    return a == 1 ? int(g_refused) : 0;
}

}  // extern "C"
