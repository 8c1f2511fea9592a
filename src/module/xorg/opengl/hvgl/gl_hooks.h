// What the two exported hooks do, with the process's state: the session's
// GL area, the registered image size, its scale factors and the time of
// the last update attempt. One mutex guards all of it, so several GL
// threads of a process never mix one image's factors with another's region.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "gl_session.h"
#include "hvgl_hooks.h"
#include "streaming/streaming_settings.h"

struct GlHookEnvironment {
    std::string config_path = kKorrelConfPath;
    std::string notice_dir = "/var/run";
    std::function<int64_t()> now_ms;  // a monotonic clock; the steady clock when empty
    std::function<void()> sleep_1ms;  // the wait between tries on a busy area; a real 1 ms when empty
};

class GlHooks {
public:
    explicit GlHooks(GlHookEnvironment env = {});

    // A texture image gets its size: waits out a busy area, then registers
    // the size and plans its scale factors.
    void TexImage2D(int32_t width, int32_t height);
    // Pixels of the image change: scales the region into the GL area under
    // its lock and tells the link process. Drops the update when the area is
    // busy, the region lies outside the image, the pixels are not 4-byte
    // BGRA in client memory, the picture would not fit the area or the
    // scaling algorithm is one the scaler does not have; a dropped update
    // leaves the header as it was and sends no notice.
    void TexSubImage2D(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type,
                       const void* pixels, const HvglPacking* packing);

private:
    // Attached, with the session's settings loaded into the area once.
    bool Ready(StreamingSettings& settings);
    bool Drawable(uint32_t format, uint32_t type, const void* pixels, const HvglPacking* packing) const;
    void LogSkipOnce(const char* why);
    // Once per display and kUnattachedLogIntervalMs while not attached.
    void LogUnattached();
    int64_t NowMs() const;

    GlHookEnvironment env_;
    std::mutex mutex_;
    GlSession session_;
    int32_t image_width_ = 1;
    int32_t image_height_ = 1;
    int sx_ = 1;
    int sy_ = 1;
    int64_t last_update_ms_ = -1;  // -1: none since the image was registered
    bool skip_logged_ = false;
    int64_t unattached_logged_ms_ = -1;  // -1: not logged yet
    std::string unattached_display_;     // DISPLAY when it was logged
};
