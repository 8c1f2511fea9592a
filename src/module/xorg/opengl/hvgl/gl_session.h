// The session's video segment as the GL hooks use it: found by the station
// id in "HV_SESSION", attached once, and accepted only when it has a GL area
// (an enabled extra region) large enough for the area's header.
#pragma once

#include <cstdint>
#include <span>

#include "kdrv/vdev.h"

class GlSession {
public:
    // Once attached, the segment stays so while this object lives; the
    // library's own is never destroyed, as GL calls may come until exit.
    GlSession() = default;
    ~GlSession() { vdev_free(device_); }
    GlSession(const GlSession&) = delete;
    GlSession& operator=(const GlSession&) = delete;

    // Attaches when not attached yet; true once attached. Logs why not, once,
    // unless HV_SESSION is missing or names no segment.
    bool Attach();
    bool Attached() const { return !area_.empty(); }

    std::span<uint8_t> Area() const { return area_; }
    // The session's screen size as the record has it now.
    uint32_t ScreenWidth() const;
    uint32_t ScreenHeight() const;

private:
    VirtualDevice* device_ = nullptr;
    const VdevRecord* record_ = nullptr;
    std::span<uint8_t> area_;
    bool refusal_logged_ = false;
};
