// One watched session's screen in a window on the console's own display:
// the X11 and frame-buffer work of a viewer thread. Xlib stays out of this
// header (its macros clash with Qt's).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "console/sessions/frame_convert.h"

struct _XDisplay;
struct _XImage;
struct _XGC;

class DeviceView {
public:
    // The user's name is kept to 31 characters; the console's display name
    // is read from its DISPLAY now.
    DeviceView(uint32_t station_id, int display_number, const std::string& user);
    virtual ~DeviceView();
    DeviceView(const DeviceView&) = delete;
    DeviceView& operator=(const DeviceView&) = delete;

    // Runs the view on the calling thread until it is stopped or its window
    // closed: 0, or 1 when the segment, display, window or image cannot be had.
    int Show();
    // Any thread: the viewer ends after its current pass.
    void Stop() { running_.store(false); }
    // Any thread: the viewer takes the new display and user before its next
    // frame, renames its window and starts the observer.
    void SetUser(int display_number, const std::string& user);

    // Converts width x height pixels of a frame buffer with `source_bits`
    // per pixel into an image of the console's `depth`.
    static void ConvertFrame(const uint8_t* source, uint32_t source_pitch, int source_bits, uint8_t* image,
                             uint32_t image_pitch, int depth, uint32_t width, uint32_t height) {
        ConvertFramePixels({source, source_pitch, source_bits}, image, image_pitch, depth, width, height);
    }

    // Frames put into the window so far (for the benchmark).
    uint64_t FramesDrawn() const { return frames_drawn_.load(std::memory_order_relaxed); }

    // Makes Xlib safe for viewer threads; call on the main thread first.
    static void PrepareXlib();

    // The window title for a station and user.
    static std::string Title(uint32_t station_id, const std::string& user);

private:
    int RunViewer(const uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits_per_pixel, uint32_t pitch);
    bool OpenWindow(uint32_t width, uint32_t height);
    void TakeUserChange();
    void StartObserver();
    void DrawFrame();
    void CloseWindow();

    const uint32_t station_id_;
    int display_number_;
    std::string user_;
    const std::string own_display_;
    std::atomic<bool> running_{true};

    std::mutex change_lock_;  // guards the three below
    bool user_changed_ = false;
    int new_display_number_ = 0;
    std::string new_user_;

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    _XGC* gc_ = nullptr;
    _XImage* image_ = nullptr;
    std::vector<uint8_t> image_buffer_;
    uint32_t image_pitch_ = 0;
    int depth_ = 0;
    int bytes_per_pixel_ = 0;
    int convert_depth_ = 0;  // depth_, or 0 when the image's pixels do not match it
    unsigned long delete_atom_ = 0;
    FramePixels frame_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    pid_t observer_pid_ = -1;
    std::atomic<uint64_t> frames_drawn_{0};
};
