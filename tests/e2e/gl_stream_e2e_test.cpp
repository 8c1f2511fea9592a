// A session's GL pictures reach its device: hvltsd with a Drav device, hvdm's
// Xvfb display for the session, and a GL program of the tests running as the
// session's logged-in user with the hooks preloaded. The device receives the
// stream start, a header with the planned picture size and JPEG frames whose
// pictures match the uploaded texture, scaled as planned.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <jpeglib.h>

#include "build_tree.h"
#include "device_session_fixture.h"
#include "gl_plan.h"
#include "gl_test_picture.h"
#include "hvscale.h"
#include "linkwire/byte_io.h"

namespace {

using namespace hvdm_test;

constexpr uint32_t kStation = 4936;  // of the default device's serial
constexpr uint16_t kStreamSlot = 3;  // the device's slot order: audio, video, input, stream
constexpr const char* kUser = "nobody";
constexpr uid_t kUserId = 65534;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kTextureWidth = 1280, kTextureHeight = 720;
// The low byte holds the 2 and the high byte the 13, which is 0x0D.
constexpr uint32_t kStreamStart = 0x0D02;  // control 2, 13
constexpr uint32_t kStreamHeader = 0x30100;
constexpr uint32_t kStreamFrame = 0x38000711;
constexpr size_t kFrameJpegOffset = 64;
// In decibels: 30 is a mean squared error of about 65, since 255 * 255 / 65.025 is 1000 and ten
// times its log is 30. That is roughly 8 steps of 255 per sample.
constexpr double kMinimumPsnr = 30.0;
constexpr const char* kUserAuthority = "/tmp/gl.Xauthority";

// The result of GetU32 is not looked at; `word` starts at 0, so a read that leaves it untouched
// gives 0.
uint32_t word_at(const std::vector<uint8_t>& body, size_t offset) {
    uint32_t word = 0;
    linkwire::GetU32(body, offset, word);
    return word;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Derives from libjpeg's manager so that the error handler, which is handed only the base pointer
// in `common->err`, can cast it back and reach the jump buffer.
struct JpegErrorExit : jpeg_error_mgr {
    jmp_buf back;
};

// Decodes to tightly packed RGB, three bytes a pixel without row padding, the layout that psnr()
// compares. Data that libjpeg rejects after the setjmp gives an empty 0 x 0 picture, which the
// size checks in the test then refuse.
Picture decode_jpeg(const uint8_t* data, size_t size) {
    Picture picture;
    jpeg_decompress_struct info{};
    JpegErrorExit errors{};
    info.err = jpeg_std_error(&errors);
    // libjpeg's own handler ends the process, and a replacement must not return to the library,
    // hence the jump.
    errors.error_exit = [](j_common_ptr common) { longjmp(static_cast<JpegErrorExit*>(common->err)->back, 1); };
    jpeg_create_decompress(&info);
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    // Has to stand between reading the header, which sets the default colour space, and starting
    // the decompression, which fixes the output format.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.rgb.resize(size_t(picture.width) * picture.height * 3);
    // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out anew for each
    // pass.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.rgb.data() + size_t(info.output_scanline) * picture.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

// Peak signal-to-noise ratio of two sample arrays, higher for closer pictures. `b` must be at
// least as long as `a`, and `a` must not be empty. Equal arrays would divide by zero, so they get
// a fixed 99.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double squared = 0;
    for (size_t i = 0; i < a.size(); ++i) squared += double(a[i] - b[i]) * double(a[i] - b[i]);
    const double mean = squared / double(a.size());
    return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

class GlStreamE2E : public DeviceSessionE2E {
protected:
    void SetUp() override {
        InstallModuleAt(hvtest::BuildTreePath(HV_DISPLAYBRIDGE_PATH), "/usr/lib/sdm/hv-displaybridge");
        hvdev::DeviceProfile profile;  // model 4300: a Drav device
        profile.descriptor.width = kScreenWidth;
        profile.descriptor.height = kScreenHeight;
        profile.descriptor.video_modes = {{kScreenWidth, kScreenHeight}};
        // An ASSERT in the helper only returns from the helper; the wrapper makes SetUp stop as
        // well. The bridge is installed before this call because it starts the daemons.
        ASSERT_NO_FATAL_FAILURE(StartWithDevice(profile, hvtest::BuildTreePath(HVDM_XVFB_MODULE), "xvfb"));

        // The link binds the notice socket once its display is known.
        ASSERT_TRUE(wait_until([&] { return (display_ = NoticeDisplay()) >= 0; }, 60s)) << "no notice socket";
        const std::string notice = "/run/hv_opengl_" + std::to_string(display_);
        ASSERT_TRUE(LogIn());
        // A successful call is not taken as proof of the handover, so the socket's owner is polled
        // before a program of that user is started.
        ASSERT_TRUE(wait_until([&] { return OwnerOf(notice) == kUserId; }, 30s)) << "socket not handed to the user";
        ASSERT_TRUE(wait_until([&] { return Exists(Authority()); }, 30s)) << "no X authority";
        // The probe runs as kUserId, so it gets a copy of the X authority that this user owns.
        WriteFile(kUserAuthority, ReadFile(Authority()));
        ASSERT_EQ(chown(box_.Path(kUserAuthority).c_str(), kUserId, kUserId), 0);
    }
    void TearDown() override {
        // Still set only when the test stopped before its own reset at the end.
        if (probe_) {
            probe_->Signal(SIGTERM);
            probe_->Wait(30s);
        }
        device_.reset();
    }

    std::string Authority() const { return "/run/HalvermootDM/" + std::to_string(display_) + ".Xauthority"; }

    // The display number from the first matching name in /run: the prefix has 10 characters, so
    // "hv_opengl_7" gives 7. Without a match, or when the folder cannot be opened, the result is
    // -1 and SetUp polls again.
    int NoticeDisplay() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(box_.Path("/run"), error)) {
            const std::string name = entry.path().filename();
            if (name.starts_with("hv_opengl_")) return std::stoi(name.substr(10));
        }
        return -1;
    }

    // A missing file gives uid_t's largest value, which differs from kUserId, so waiting for the
    // owner goes on until the socket exists.
    uid_t OwnerOf(const std::string& inside) const {
        struct stat st {};
        return lstat(box_.Path(inside).c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
    }

    // The display manager's word at a log-in: the daemon hands the station's
    // segment and notice socket to the user.
    bool LogIn() {
        hvtest::Process call =
            box_.Run({"dbus-send", "--system", "--print-reply", "--dest=com.Halvermoot.TerminalServer",
                      "/com/Halvermoot/TerminalServer", "com.Halvermoot.TerminalServer.SessionUser",
                      "uint32:" + std::to_string(kStation), std::string("string:") + kUser});
        // A call without an exit status counts as failed, like one with an error reply.
        return call.Wait(0ms).value_or(-1) == 0;
    }

    // Needs the display number and the authority copy from SetUp. The preload puts the hooks ahead
    // of the GL library in the probe, and Mesa is told to render in software, so no graphics
    // hardware is needed.
    void StartProbe() {
        probe_ = box_.Spawn(
            {hvtest::BuildTreePath(GL_TEXTURE_PROBE), std::to_string(kTextureWidth), std::to_string(kTextureHeight),
             "120"},
            {.uid = kUserId,
             .gid = kUserId,
             .env = {"DISPLAY=:" + std::to_string(display_), std::string("XAUTHORITY=") + kUserAuthority,
                     "HV_SESSION=" + std::to_string(kStation), "LD_PRELOAD=" + hvtest::BuildTreePath(HVGL_GL_ADAPTER),
                     "LIBGL_ALWAYS_SOFTWARE=1", "HOME=/tmp"},
             .capture_output = true});
    }

    std::optional<hvdev::ReceivedMessage> WaitForStream(uint32_t command) {
        return device_->WaitFor(
            kStreamSlot, [command](const hvdev::ReceivedMessage& m) { return m.Command() == command; }, 60s);
    }

    std::optional<Process> probe_;
    int display_ = -1;
};

// The expected size and picture are computed here with the planner and scaler, then compared with
// what the device received. Start, header and frame are awaited in that order.
TEST_F(GlStreamE2E, UploadedTextureReachesTheDeviceScaledAsPlanned) {
    ASSERT_NO_FATAL_FAILURE(StartProbe());
    GlScalePlan plan;
    ASSERT_TRUE(
        gl_plan_scale(kColourBgr, kTextureWidth, kTextureHeight, kScreenWidth, kScreenHeight, 960, 600, 2097152, plan));

    const auto start = WaitForStream(kStreamStart);
    ASSERT_TRUE(start) << probe_->Stdout() << probe_->Stderr();
    EXPECT_EQ(word_at(start->body, 4), 0x11001100u) << "the stream id";

    const auto header = WaitForStream(kStreamHeader);
    ASSERT_TRUE(header);
    EXPECT_EQ(word_at(header->body, 20), uint32_t(plan.width));
    EXPECT_EQ(word_at(header->body, 24), uint32_t(plan.height));

    // A frame with its whole JPEG (the header-reuse form leaves the tables out).
    const auto frame = device_->WaitFor(
        kStreamSlot,
        [](const hvdev::ReceivedMessage& m) {
            // The size is tested first, so that the two bytes read at offsets 64 and 65 exist; FF
            // D8 is the marker that opens a JPEG.
            return m.Command() == kStreamFrame && m.body.size() > kFrameJpegOffset + 2 &&
                   m.body[kFrameJpegOffset] == 0xFF && m.body[kFrameJpegOffset + 1] == 0xD8;
        },
        60s);
    ASSERT_TRUE(frame);
    const Picture picture = decode_jpeg(frame->body.data() + kFrameJpegOffset, frame->body.size() - kFrameJpegOffset);
    // Fatal, because psnr() indexes both arrays by the length of the first: equal dimensions make
    // both width * height * 3 long.
    ASSERT_EQ(picture.width, plan.width);
    ASSERT_EQ(picture.height, plan.height);

    const std::vector<uint8_t> texture = gl_test_picture(kTextureWidth, kTextureHeight);
    std::vector<uint8_t> expected(size_t(plan.width) * plan.height * 3);
    // Source rows are 4 bytes a pixel, 5120 in all, and target rows 3, in the RGB order that
    // decode_jpeg() delivers.
    ASSERT_GT(hvscale_scale(expected.data(), plan.width * 3, texture.data(), kTextureWidth * 4, kTextureWidth,
                            kTextureHeight, plan.sx, plan.sy, 0, kScaleSmooth, 32, kColourBgrx, kColourRgb),
              0);
    EXPECT_GE(psnr(picture.rgb, expected), kMinimumPsnr);

    // Exit status 0 is required after the signal, so the probe has to end in an orderly way. Its
    // output is searched once it has ended.
    probe_->Signal(SIGTERM);
    EXPECT_EQ(probe_->Wait(30s), 0) << probe_->Stdout() << probe_->Stderr();
    EXPECT_NE(probe_->Stdout().find("uploaded"), std::string::npos);
    // Keeps TearDown from signalling a probe that has already ended.
    probe_.reset();
}

}  // namespace
