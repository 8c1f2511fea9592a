#include "gl_hooks.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "gl_area.h"
#include "gl_notify.h"
#include "gl_plan.h"
#include "hvscale.h"
#include "util_log.h"

namespace {

constexpr int kWaitTriesBeforeBreak = 200;      // about 0.2 s of 1 ms waits
constexpr int64_t kNoUpdateYetMs = 10'000'000;  // elapsed when no update since the image was registered
constexpr int64_t kStaleLockMs = 1000;          // a busy area this long after the last attempt is stale
constexpr int kSourceBitsPerPixel = 32;
// GL calls come many times a frame: without a session, one line a minute.
constexpr int64_t kUnattachedLogIntervalMs = 60'000;

// The scaler draws with DECIM and SMOOTH only; the other names of the
// setting draw nothing.
bool scaler_draws_with(int algorithm) { return algorithm == kScaleDecim || algorithm == kScaleSmooth; }

}  // namespace

GlHooks::GlHooks(GlHookEnvironment env) : env_(std::move(env)) {}

int64_t GlHooks::NowMs() const {
    if (env_.now_ms) return env_.now_ms();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void GlHooks::LogUnattached() {
    const char* display = std::getenv("DISPLAY");
    const std::string display_text = display ? display : "";
    const int64_t now = NowMs();
    if (unattached_logged_ms_ >= 0 && display_text == unattached_display_ &&
        now - unattached_logged_ms_ < kUnattachedLogIntervalMs)
        return;
    unattached_logged_ms_ = now;
    unattached_display_ = display_text;
    if (!std::getenv("HV_SESSION")) {
        UTIL_LOG_ERR("couldn't access shared memory - no HV_SESSION env variable");
    } else {
        UTIL_LOG_ERR("cannot access shared memory!");
    }
}

bool GlHooks::Ready(StreamingSettings& settings) {
    if (!session_.Attach()) {
        LogUnattached();
        return false;
    }
    settings = streaming_settings_attach(session_.Area().first(kStreamAreaSettingsSize), env_.config_path);
    return true;
}

void GlHooks::TexImage2D(int32_t width, int32_t height) {
    std::lock_guard guard(mutex_);
    StreamingSettings settings;
    if (!Ready(settings)) return;

    // Only wait out a writer or reader that is busy now; a holder that died
    // is broken after about 0.2 s.
    GlAreaLock lock(session_.Area());
    for (int failed = 0; !lock.TryTake(); ++failed) {
        if (failed >= kWaitTriesBeforeBreak) {
            lock.Break();
        } else if (env_.sleep_1ms) {
            env_.sleep_1ms();
        } else {
            usleep(1000);
        }
    }
    lock.Release();

    last_update_ms_ = -1;
    sx_ = sy_ = 1;
    skip_logged_ = false;
    // A size GL would refuse registers an empty image: no region lies inside it.
    image_width_ = width > 0 && height > 0 ? width : 0;
    image_height_ = width > 0 && height > 0 ? height : 0;
    if (image_width_ == 0) return;
    GlScalePlan plan;
    // The planner needs sizes that fit an int.
    const int screen_width = static_cast<int>(std::min<uint32_t>(session_.ScreenWidth(), INT32_MAX));
    const int screen_height = static_cast<int>(std::min<uint32_t>(session_.ScreenHeight(), INT32_MAX));
    if (gl_plan_scale(kColourBgr, image_width_, image_height_, screen_width, screen_height,
                      settings.value[kStreamingMaxWidthUnscaled], settings.value[kStreamingMaxHeightUnscaled],
                      settings.value[kStreamingMaxUncompressed], plan)) {
        sx_ = plan.sx;
        sy_ = plan.sy;
    }
}

bool GlHooks::Drawable(uint32_t format, uint32_t type, const void* pixels, const HvglPacking* packing) const {
    // The scaler reads 4 bytes a texel from client memory: anything else
    // would be read past the application's buffer.
    if (format != HVGL_BGRA || (type != HVGL_UNSIGNED_BYTE && type != HVGL_UNSIGNED_INT_8_8_8_8_REV)) return false;
    if (!pixels) return false;
    return !packing || !packing->unpack_buffer;  // with a bound buffer, pixels is an offset into it
}

void GlHooks::LogSkipOnce(const char* why) {
    if (skip_logged_) return;
    skip_logged_ = true;
    UTIL_LOG_ERR("%s: updates of this image are not drawn", why);
}

void GlHooks::TexSubImage2D(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type,
                            const void* pixels, const HvglPacking* packing) {
    std::lock_guard guard(mutex_);
    StreamingSettings settings;
    if (!Ready(settings)) return;

    const int64_t now = NowMs();
    const int64_t elapsed = last_update_ms_ < 0 ? kNoUpdateYetMs : now - last_update_ms_;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t{x} + width > image_width_ ||
        int64_t{y} + height > image_height_)
        return;
    const int row_length = packing && packing->row_length > 0 ? packing->row_length : width;
    if (!Drawable(format, type, pixels, packing) || row_length > INT32_MAX / 4) {
        LogSkipOnce("not 4-byte BGRA pixels in client memory");
        return;
    }
    const int algorithm = settings.value[kStreamingScalingAlgorithm];
    if (!scaler_draws_with(algorithm)) {
        // A new header and a notice would stream the old picture as new.
        LogSkipOnce("the scaling algorithm is neither DECIM nor SMOOTH");
        return;
    }
    const std::span<uint8_t> area = session_.Area();
    GlPictureHeader header;
    header.picture_width = static_cast<uint32_t>(image_width_ / sx_);
    header.picture_height = static_cast<uint32_t>(image_height_ / sy_);
    if (!gl_picture_fits(header.picture_width, header.picture_height, area.size())) {
        LogSkipOnce("the picture does not fit the GL area");
        return;
    }
    last_update_ms_ = now;

    GlAreaLock lock(area);
    if (!lock.TryTake()) {
        // This update is lost; a lock busy long after the last attempt
        // belongs to a holder that is gone, and the next update finds it free.
        if (elapsed > kStaleLockMs) lock.Break();
        return;
    }
    const size_t picture_row = size_t{header.picture_width} * 3;
    uint8_t* destination = area.data() + kStreamAreaPictureOffset + size_t(y / sy_) * picture_row + size_t(x / sx_) * 3;
    const int scaled =
        hvscale_scale(destination, static_cast<int>(picture_row), static_cast<const uint8_t*>(pixels), row_length * 4,
                      width, height, sx_, sy_, 0, algorithm, kSourceBitsPerPixel, kColourBgrx, kColourRgb);
    // The scaler writes nothing when it fails: the header and the reader's
    // picture stay as they were.
    if (scaled < 0) {
        lock.Release();
        return;
    }
    header.screen_width = session_.ScreenWidth();
    header.screen_height = session_.ScreenHeight();
    gl_write_picture_header(area, header);
    lock.Release();
    gl_notify_frame(env_.notice_dir);
}
