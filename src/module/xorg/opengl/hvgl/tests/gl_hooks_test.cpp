// The GL hooks' edge cases, lock sequences, settings and refusals.
#include <fstream>
#include <initializer_list>

#include "gl_hooks_fixture.h"

namespace {

// Covers the whole path of one update: header words, scaled pixels and notice, first for a full
// frame and then for a part of it. Halving 1280 x 720 both ways gives 640 x 360, and at 3 bytes a
// pixel that is the 691200 expected at offset 860.
TEST_F(GlHooksTest, PictureOf720pInA1024x768ScreenIsTheScalersAndIsAnnounced) {
    ASSERT_NO_FATAL_FAILURE(MakeSegment(kDravLayout));
    auto hooks = Hooks();
    const std::vector<uint8_t> frame = pattern(1280, 720);
    hooks->TexImage2D(1280, 720);
    Update(*hooks, 0, 0, 1280, 720, frame.data());

    // A 32-bit header word, found by its byte offset from the start of the area.
    struct Field {
        size_t offset;
        uint32_t value;
    };
    for (const Field& field : std::initializer_list<Field>{{800, 0x11001100},
                                                           {804, 0x6000010},
                                                           {808, 0},
                                                           {812, 2},
                                                           {820, 0},
                                                           {824, 0},
                                                           {828, 0},
                                                           {832, 0},
                                                           {836, 640},
                                                           {840, 360},
                                                           {844, 0},
                                                           {848, 0},
                                                           {852, 1024},
                                                           {856, 768},
                                                           {860, 691200}})
        EXPECT_EQ(Word(field.offset), field.value) << "at " << field.offset;
    // Reading the count also drains the socket, so the check at the end of the test sees the
    // second update's notice alone.
    EXPECT_EQ(Notices(), 1);

    // The default algorithm, SMOOTH, at factors 2, 2.
    std::vector<uint8_t> expected(691200);
    // The reference comes from calling the scaler directly with the same factors, so this test
    // checks what the hooks pass to it and where the result lands, not the scaler's arithmetic.
    ASSERT_EQ(hvscale_scale(expected.data(), 640 * 3, frame.data(), 1280 * 4, 1280, 720, 2, 2, 0, kScaleSmooth, 32,
                            kColourBgrx, kColourRgb),
              kScaledSmooth);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), area_.begin() + kStreamAreaPictureOffset));

    // A part of the frame, its rows a frame's row apart: it lands at its
    // scaled place and nothing else changes.
    const std::vector<uint8_t> other = pattern(1280, 720 + 1);  // shifted by a row
    // All four values are multiples of the factor 2, so the region covers whole blocks: it becomes
    // 64 x 32 pixels at (32, 16), which starts 16 * 640 * 3 + 32 * 3 = 30816 bytes into the
    // picture.
    const int x = 64, y = 32, width = 128, height = 64;
    // The pointer starts inside a larger frame, so row_length has to be 1280. With 0 the rows
    // would be taken as 128 texels apart. Starting at row y + 1 makes the new pixels differ from
    // those already drawn.
    Update(*hooks, x, y, width, height, other.data() + (size_t(y + 1) * 1280 + x) * 4, 1280);
    // Scaled into the same reference buffer, which still holds the first frame around the region.
    // Comparing the whole picture afterwards therefore also shows that nothing outside the region
    // changed.
    ASSERT_EQ(hvscale_scale(expected.data() + size_t(y / 2) * 640 * 3 + size_t(x / 2) * 3, 640 * 3,
                            other.data() + (size_t(y + 1) * 1280 + x) * 4, 1280 * 4, width, height, 2, 2, 0,
                            kScaleSmooth, 32, kColourBgrx, kColourRgb),
              kScaledSmooth);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), area_.begin() + kStreamAreaPictureOffset));
    EXPECT_EQ(Notices(), 1);
}

// The lock word's sequences: each step is a hook call or a move of the
// reader or the clock, and says whether the update drew and announced, and
// how the lock word is left.
enum class Act { kRegister, kUpdate, kUpdatePastImage, kReaderTakes, kWaitMs };
// wait_ms counts for kWaitMs only. drawn and lock_after are compared after the two update acts
// only; on the other acts they are ignored.
struct Step {
    Act act;
    int64_t wait_ms = 0;
    bool drawn = false;
    uint32_t lock_after = 0;
};
struct LockCase {
    const char* what;
    std::vector<Step> steps;
};

// In the lock word 0 is free and 1 is taken. The age that matters is the time since the last
// update attempt, drawn or dropped. Three tries 500 ms apart leave the lock alone although 1500 ms
// have passed since the last drawing. A gap of exactly 1000 ms still respects it, and 1001 ms
// breaks it. In the last case the lock holds because 600 ms count from the dropped try, not 2600
// ms from the drawn one.
const LockCase kLockCases[] = {
    {"an update of a free area draws", {{Act::kRegister}, {Act::kUpdate, 0, true, 0}}},
    {"a region past the image's right edge draws nothing", {{Act::kRegister}, {Act::kUpdatePastImage, 0, false, 0}}},
    {"the first update after a register finds the area busy: dropped, and the lock broken",
     {{Act::kRegister}, {Act::kReaderTakes}, {Act::kUpdate, 0, false, 0}, {Act::kUpdate, 0, true, 0}}},
    {"updates every 0.5 s while the reader holds the lock are dropped and never break it",
     {{Act::kRegister},
      {Act::kUpdate, 0, true, 0},
      {Act::kReaderTakes},
      {Act::kWaitMs, 500},
      {Act::kUpdate, 0, false, 1},
      {Act::kWaitMs, 500},
      {Act::kUpdate, 0, false, 1},
      {Act::kWaitMs, 500},
      {Act::kUpdate, 0, false, 1}}},
    {"after a pause of more than 1 s the next update breaks the lock and is dropped itself",
     {{Act::kRegister},
      {Act::kUpdate, 0, true, 0},
      {Act::kReaderTakes},
      {Act::kWaitMs, 1000},
      {Act::kUpdate, 0, false, 1},
      {Act::kWaitMs, 1001},
      {Act::kUpdate, 0, false, 0},
      {Act::kUpdate, 0, true, 0}}},
    {"a busy update still counts as an attempt: 0.6 s later the lock holds",
     {{Act::kRegister},
      {Act::kUpdate, 0, true, 0},
      {Act::kWaitMs, 2000},
      {Act::kReaderTakes},
      {Act::kUpdate, 0, false, 0},
      {Act::kReaderTakes},
      {Act::kWaitMs, 600},
      {Act::kUpdate, 0, false, 1}}},
};

TEST_F(GlHooksTest, LockWordSequences) {
    ASSERT_NO_FATAL_FAILURE(MakeSegment(kDravLayout));
    const std::vector<uint8_t> frame = pattern(1280, 720);
    for (const LockCase& c : kLockCases) {
        SCOPED_TRACE(c.what);
        // The cases share one segment, and some end with the lock still taken, so the word is
        // freed before the next one.
        SetWord(kStreamAreaLockOffset, 0);
        Notices();
        // New hooks for each case, so that neither the registered image nor the time of the last
        // attempt carries over. The clock itself runs on from case to case; only differences
        // matter.
        auto hooks = Hooks();
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE("step " + std::to_string(index++));
            // Cleared before each step, so a width of 640 afterwards can only come from a header
            // written by this step's update.
            SetWord(kStreamAreaPictureWidthOffset, 0);
            switch (step.act) {
            // In these three acts continue goes on to the next step and skips the checks below the
            // switch; the update acts use break to reach them.
            case Act::kRegister: hooks->TexImage2D(1280, 720); continue;
            case Act::kReaderTakes: SetWord(kStreamAreaLockOffset, 1); continue;
            case Act::kWaitMs: now_ += step.wait_ms; continue;
            case Act::kUpdate: Update(*hooks, 0, 0, 1280, 720, frame.data()); break;
            // The right edge would be 1270 + 16 = 1286, past the image's 1280.
            case Act::kUpdatePastImage: Update(*hooks, 1270, 0, 16, 16, frame.data()); break;
            }
            EXPECT_EQ(Notices(), step.drawn ? 1 : 0);
            EXPECT_EQ(Word(kStreamAreaPictureWidthOffset), step.drawn ? 640u : 0u);
            EXPECT_EQ(Word(kStreamAreaLockOffset), step.lock_after);
        }
    }
}

TEST_F(GlHooksTest, RegisteringWaitsOutABusyAreaAndBreaksAStaleLockAfter200Tries) {
    ASSERT_NO_FATAL_FAILURE(MakeSegment(kDravLayout));
    auto hooks = Hooks();
    SetWord(kStreamAreaLockOffset, 1);
    hooks->TexImage2D(1280, 720);
    // The fixture's sleep only counts and moves the fake clock, so the 200 waits take no real
    // time.
    EXPECT_EQ(sleeps_, 200);
    EXPECT_EQ(Word(kStreamAreaLockOffset), 0u) << "taken once, then released";

    // A holder that lets go in time is waited for, nothing is broken.
    sleeps_ = 0;
    SetWord(kStreamAreaLockOffset, 1);
    GlHookEnvironment env;
    env.config_path = kConfig;
    // The lock is freed during the fifth wait. A count of exactly 5 shows that the word is looked
    // at again after each wait; a hook that slept through its full allowance would reach 200.
    env.sleep_1ms = [this] {
        if (++sleeps_ == 5) SetWord(kStreamAreaLockOffset, 0);
    };
    GlHooks waiting(env);
    waiting.TexImage2D(1280, 720);
    EXPECT_EQ(sleeps_, 5);
}

TEST_F(GlHooksTest, SettingsAreLoadedOnceAndASetFlagIsLeftAlone) {
    ASSERT_NO_FATAL_FAILURE(MakeSegment(kDravLayout));
    // Has to exist before the first hook call, which is when the settings are loaded. It leaves
    // out the default quality on purpose, so that the fallback of 80 can be checked as well.
    std::ofstream(kConfig) << "[streaming]\nmaxquality=77\nscalingalgorithm=0\n";
    {
        // These hooks are gone at the end of the block. What the later ones find can then come
        // only from the segment, as it would for another process.
        auto hooks = Hooks();
        hooks->TexImage2D(64, 64);
    }
    // Points into the shared area rather than at a copy, so the check after the second load reads
    // the current value: 77 if the loaded flag was respected, 11 if the file was read again.
    const auto* settings = reinterpret_cast<const StreamingSettings*>(area_.data());
    EXPECT_EQ(settings->loaded, 1u);
    EXPECT_EQ(settings->value[kStreamingMaxQuality], 77);
    EXPECT_EQ(settings->value[kStreamingScalingAlgorithm], 0);
    EXPECT_EQ(settings->value[kStreamingDefQuality], 80) << "a default";
    EXPECT_STREQ(settings->scaler_name[0], "DECIM");
    EXPECT_STREQ(settings->scaler_name[6], "CUDA");

    // Already loaded for the session: another process takes it as it is,
    // and draws with the algorithm found there (DECIM).
    std::ofstream(kConfig) << "[streaming]\nmaxquality=11\n";
    auto later = Hooks();
    const std::vector<uint8_t> frame = pattern(4, 2);
    later->TexImage2D(4, 2);
    Update(*later, 0, 0, 4, 2, frame.data());
    EXPECT_EQ(settings->value[kStreamingMaxQuality], 77);
    const uint8_t* picture = area_.data() + kStreamAreaPictureOffset;
    // At 4 x 2 nothing is scaled down, so pixel n of the picture is texel n of the frame, 3 bytes
    // each against 4. Pixel 5 is x = 1, y = 1, with B = 1 * 7 + 1 = 8 and R = 1 * 5 + 0 = 5, so
    // picture[15] is 5 and picture[17] is 8.
    for (int pixel = 0; pixel < 4 * 2; ++pixel) {
        const uint8_t* texel = &frame[size_t(pixel) * 4];
        EXPECT_EQ(picture[pixel * 3], texel[2]) << pixel;  // R, G, B from B, G, R
        EXPECT_EQ(picture[pixel * 3 + 2], texel[0]) << pixel;
    }
}

TEST_F(GlHooksTest, OnlyFourByteBgraPixelsInClientMemoryAreDrawn) {
    ASSERT_NO_FATAL_FAILURE(MakeSegment(kDravLayout));
    // bytes_per_texel sizes the buffer to the format. For RGB it holds 256 * 128 * 3 = 98304
    // bytes, where a reader that assumed 4-byte texels would take 131072.
    struct Upload {
        const char* what;
        uint32_t format, type;
        size_t bytes_per_texel;  // of the buffer the application hands over
        bool null_pixels, buffer_bound;
        bool drawn;
    };
    const Upload uploads[] = {
        {"BGRA bytes", HVGL_BGRA, HVGL_UNSIGNED_BYTE, 4, false, false, true},
        {"BGRA 8888 reversed", HVGL_BGRA, HVGL_UNSIGNED_INT_8_8_8_8_REV, 4, false, false, true},
        {"RGB bytes", kGlRgb, HVGL_UNSIGNED_BYTE, 3, false, false, false},
        {"luminance bytes", kGlLuminance, HVGL_UNSIGNED_BYTE, 1, false, false, false},
        {"RGBA bytes", kGlRgba, HVGL_UNSIGNED_BYTE, 4, false, false, false},
        {"BGRA shorts", HVGL_BGRA, kGlUnsignedShort, 8, false, false, false},
        {"null pixels", HVGL_BGRA, HVGL_UNSIGNED_BYTE, 4, true, false, false},
        {"from a bound unpack buffer", HVGL_BGRA, HVGL_UNSIGNED_BYTE, 4, false, true, false},
    };
    auto hooks = Hooks();
    hooks->TexImage2D(256, 128);
    for (const Upload& upload : uploads) {
        SCOPED_TRACE(upload.what);
        // Exactly what the application owns: a read past it is caught by
        // the address sanitizer.
        std::vector<uint8_t> pixels(256 * 128 * upload.bytes_per_texel, 0x5A);
        SetWord(kStreamAreaPictureWidthOffset, 0);
        now_ += 2000;
        // Only its address is used: a pointer that is not null stands for a bound buffer.
        static const int kBuffer = 1;
        Update(*hooks, 0, 0, 256, 128, upload.null_pixels ? nullptr : pixels.data(), 0, upload.format, upload.type,
               upload.buffer_bound ? &kBuffer : nullptr);
        EXPECT_EQ(Notices(), upload.drawn ? 1 : 0);
        EXPECT_EQ(Word(kStreamAreaPictureWidthOffset), upload.drawn ? 256u : 0u);
    }
    // Six of the eight uploads are refused, but the image is registered just once, before the
    // loop, so they share one line.
    EXPECT_EQ(captured_count("not 4-byte BGRA pixels in client memory"), 1) << "once an image";
}

TEST_F(GlHooksTest, APictureThatWouldPassTheAreaIsSkipped) {
    // Largest unscaled limits on a screen as large: 1024 x 1080 x 3 bytes
    // fill the area and leave no room for the header.
    ASSERT_NO_FATAL_FAILURE(MakeSegment(kDravLayout, 1024, 1080));
    std::ofstream(kConfig) << "[streaming]\nmaxwidthunscaled=1024\nmaxheightunscaled=1080\n";
    // The picture starts kStreamAreaPictureOffset bytes into the area. One as large as the whole
    // area would run over its end by that same amount, so this many bytes are saved and compared.
    const uint8_t* past = area_.data() + area_.size();
    const std::vector<uint8_t> after(past, past + kStreamAreaPictureOffset);
    auto hooks = Hooks();
    const std::vector<uint8_t> frame = pattern(1024, 1080);
    hooks->TexImage2D(1024, 1080);
    Update(*hooks, 0, 0, 1024, 1080, frame.data());
    EXPECT_EQ(Notices(), 0);
    EXPECT_EQ(Word(kStreamAreaPictureWidthOffset), 0u);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), past)) << "the region after the area";
    EXPECT_EQ(captured_count("the picture does not fit the GL area"), 1);

    // One row less fits exactly.
    hooks->TexImage2D(1024, 1079);
    // Registering again replaced the image's size, so the same hooks now plan for 1079 rows. The
    // missing row frees 1024 * 3 = 3072 bytes for the header. The frame's last row is simply not
    // used.
    Update(*hooks, 0, 0, 1024, 1079, frame.data());
    EXPECT_EQ(Notices(), 1);
    EXPECT_EQ(Word(kStreamAreaPictureBytesOffset), 1024u * 1079 * 3);
}

TEST_F(GlHooksTest, ASegmentWithoutAGlAreaIsNeverWritten) {
    ASSERT_NO_FATAL_FAILURE(MakeSegment(kKeldLayout));
    const size_t size = vdev_get_mapped_size(device_);
    // A copy of the whole mapping, not just of one region, so a stray write anywhere in the
    // segment shows.
    const std::vector<uint8_t> before(base_, base_ + size);
    auto hooks = Hooks();
    const std::vector<uint8_t> frame = pattern(64, 64);
    hooks->TexImage2D(64, 64);
    Update(*hooks, 0, 0, 64, 64, frame.data());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), base_));
    EXPECT_EQ(Notices(), 0);
    // Both hook calls try to attach and both are refused; the flag in GlSession keeps the reason
    // to one line. The message checked next is the hooks' own and has its own limit.
    EXPECT_EQ(captured_count("has no GL area"), 1) << "one line, not one a call";
    EXPECT_EQ(captured_count("cannot access shared memory!"), 1) << "one line an interval";
}

TEST_F(GlHooksTest, WithoutASessionTheHooksLogAndDoNothing) {
    ASSERT_NO_FATAL_FAILURE(MakeSegment(kDravLayout));
    unsetenv("HV_SESSION");
    auto hooks = Hooks();
    const std::vector<uint8_t> frame = pattern(64, 64);
    hooks->TexImage2D(64, 64);
    Update(*hooks, 0, 0, 64, 64, frame.data());
    EXPECT_EQ(Notices(), 0);
    EXPECT_EQ(Word(796), 0u) << "settings not loaded";
    EXPECT_EQ(captured_count("couldn't access shared memory - no HV_SESSION env variable"), 1);
    EXPECT_EQ(captured_count("cannot access shared memory!"), 0);
    const std::vector<std::string> lines = captured_syslog();
    ASSERT_FALSE(lines.empty());
    // A missing HV_SESSION is passed over silently by GlSession::Attach(), so the line has to come
    // from the hooks' source file. The fixture empties the log first, which makes index 0 this
    // test's own.
    EXPECT_TRUE(lines[0].starts_with("ERR: gl_hooks.cpp:")) << lines[0];

    // Set later, the next call attaches.
    setenv("HV_SESSION", std::to_string(kStation).c_str(), 1);
    // The same hooks object is used again: while unattached, it reads the variable anew at each
    // call.
    hooks->TexImage2D(64, 64);
    Update(*hooks, 0, 0, 64, 64, frame.data());
    EXPECT_EQ(Notices(), 1);
}

// Every frame calls both hooks: on a display without a session the log gets
// one line a minute, and one more for another display.
TEST_F(GlHooksTest, WithoutASessionOneLinePerDisplayAndInterval) {
    unsetenv("HV_SESSION");
    auto hooks = Hooks();
    const std::vector<uint8_t> frame = pattern(64, 64);
    struct Step {
        int64_t advance_ms;
        const char* display;
        int lines_after;
    };
    // lines_after is a running total. The second step stops 1 ms short of the minute and the third
    // completes it. Going back to the first display logs at once, although its last line is only
    // 30 s old: a change of display is enough, and no separate time is kept for each.
    const Step steps[] = {
        {0, "localhost:10.0", 1}, {59'999, "localhost:10.0", 1}, {1, "localhost:10.0", 2},      {0, ":11", 3},
        {30'000, ":11", 3},       {0, "localhost:10.0", 4},      {60'000, "localhost:10.0", 5},
    };
    for (const Step& step : steps) {
        now_ += step.advance_ms;
        setenv("DISPLAY", step.display, 1);
        // Three frames with two hook calls each make six chances to log, of which a step may use
        // one at most.
        for (int frame_number = 0; frame_number < 3; ++frame_number) {
            hooks->TexImage2D(64, 64);
            Update(*hooks, 0, 0, 64, 64, frame.data());
        }
        EXPECT_EQ(captured_count("couldn't access shared memory"), step.lines_after)
            << "at " << now_ << " on " << step.display;
    }
    EXPECT_EQ(Notices(), 0);
}

// Only DECIM and SMOOTH draw; the other algorithms the setting names leave
// the header and the picture alone and send no notice, so the reader never
// takes the old picture for a new one.
TEST_F(GlHooksTest, AnAlgorithmThatDrawsNothingAnnouncesNothing) {
    ASSERT_NO_FATAL_FAILURE(MakeSegment(kDravLayout));
    auto hooks = Hooks();
    const std::vector<uint8_t> frame = pattern(64, 32);
    hooks->TexImage2D(64, 32);
    Update(*hooks, 0, 0, 64, 32, frame.data());
    ASSERT_EQ(Notices(), 1);
    auto* settings = reinterpret_cast<StreamingSettings*>(area_.data());
    for (int algorithm = 0; algorithm <= 6; ++algorithm) {
        SCOPED_TRACE(algorithm);
        const bool draws = algorithm == kScaleDecim || algorithm == kScaleSmooth;
        // Written straight into the shared settings, without registering the image again: the
        // hooks have to look at the algorithm on each update.
        settings->value[kStreamingScalingAlgorithm] = algorithm;
        // A header word that only a new header writes, and a picture that
        // only drawing changes.
        SetWord(kStreamAreaPictureWidthOffset, 0);
        std::fill(area_.begin() + kStreamAreaPictureOffset, area_.begin() + kStreamAreaPictureOffset + 64 * 32 * 3,
                  0x77);
        now_ += 2000;
        Update(*hooks, 0, 0, 64, 32, frame.data());
        EXPECT_EQ(Notices(), draws ? 1 : 0);
        EXPECT_EQ(Word(kStreamAreaPictureWidthOffset), draws ? 64u : 0u);
        // The first byte is enough: it is the red of texel (0, 0), which pattern() makes 0, so
        // drawing turns 0x77 into 0.
        EXPECT_EQ(area_[kStreamAreaPictureOffset] != 0x77, draws);
        EXPECT_EQ(Word(kStreamAreaLockOffset), 0u) << "the lock is left free";
    }
    // Five of the seven algorithms are refused, all for the one registered image.
    EXPECT_EQ(captured_count("the scaling algorithm is neither DECIM nor SMOOTH"), 1) << "once an image";
    EXPECT_EQ(captured_count("no such scaling algorithm"), 0) << "not a line a frame from the scaler";
}

TEST_F(GlHooksTest, ASessionThatIsNoStationIdIsRefused) {
    ASSERT_NO_FATAL_FAILURE(MakeSegment(kDravLayout));
    const std::vector<uint8_t> frame = pattern(64, 64);
    // Zero, no digits, trailing text, a minus sign and a value above 4294967295. Two of them
    // contain the number of the station that does exist, so a parser that ignored the x or the
    // minus would attach and draw.
    for (const char* session : {"0", "abc", "4711x", "-4711", "99999999999"}) {
        SCOPED_TRACE(session);
        setenv("HV_SESSION", session, 1);
        // The refusal is remembered in each hooks object. Five objects with two calls each
        // therefore give five lines, not ten; one shared object would give a single line.
        auto hooks = Hooks();
        hooks->TexImage2D(64, 64);
        Update(*hooks, 0, 0, 64, 64, frame.data());
        EXPECT_EQ(Notices(), 0);
        EXPECT_EQ(Word(796), 0u) << "settings not loaded";
    }
    EXPECT_EQ(captured_count("HV_SESSION is not a station id"), 5) << "one line for each";
}

TEST_F(GlHooksTest, WithoutADisplayTheUpdateIsDrawnAndTheMissingNumberLogged) {
    ASSERT_NO_FATAL_FAILURE(MakeSegment(kDravLayout));
    // Takes away the value set by the fixture. The segment is found through HV_SESSION alone, so
    // only the notice depends on DISPLAY.
    unsetenv("DISPLAY");
    auto hooks = Hooks();
    const std::vector<uint8_t> frame = pattern(64, 64);
    hooks->TexImage2D(64, 64);
    Update(*hooks, 0, 0, 64, 64, frame.data());
    EXPECT_EQ(Word(kStreamAreaPictureWidthOffset), 64u);
    // gl_notify_frame() returns before it opens a socket when there is no display number; by then
    // the picture and its header are already written.
    EXPECT_EQ(Notices(), 0);
    EXPECT_EQ(captured_count("failed to get display number"), 1);
}

}  // namespace
