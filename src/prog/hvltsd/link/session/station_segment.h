// The station link's hold on the station's video device: the attached
// segment, checked and prepared for the video relay, the screen encoder set
// up for it, and the station's message queue. Built once per link, before
// the link runs; used only on the link thread afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "cellstream/encoder_caps.h"
#include "config/config_file.h"
#include "kdrv/vdev.h"
#include "link/session/hts_grabber.h"
#include "link/session/session_setup_record.h"
#include "screen_encoder_api.h"

using ScreenEncoderFactory = std::function<std::unique_ptr<IScreenEncoder>()>;

struct StationSegmentOptions {
    std::string korrel_conf = kKorrelConfPath;
    // Empty: the stand-in that sends nothing.
    ScreenEncoderFactory create_encoder;
};

constexpr uint8_t kCellMapInitial = 0x55;
constexpr uint32_t kPaletteChangedInitial = 0xA5A5A5A5;
constexpr size_t kLinkPaletteEntries = 256;

class StationSegment {
public:
    // Attaches and prepares the segment of `record.station_id`. Any step
    // that fails leaves the segment not ready (and says why in the log). The
    // stream role of `slots` is switched off when the segment has no stream
    // area.
    StationSegment(const SessionSetupRecord& record, SlotTable& slots, const StationSegmentOptions& options = {});
    ~StationSegment();
    StationSegment(const StationSegment&) = delete;
    StationSegment& operator=(const StationSegment&) = delete;

    bool Ready() const { return ready_; }
    // The session's mode as the link started with it.
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Depth() const { return depth_; }

    IScreenEncoder* Encoder() { return encoder_.get(); }
    VdevRecord* Record() { return record_; }
    std::span<uint8_t> FrameBuffer() { return frame_buffer_; }
    std::span<uint8_t> CellMap() { return cell_map_; }
    std::span<uint8_t> StreamArea() { return stream_area_; }
    // Empty when the segment has no such region (or a bad one).
    std::span<uint8_t> CursorImage() { return cursor_image_; }
    std::span<uint8_t> CursorMask() { return cursor_mask_; }
    std::span<uint8_t> PaletteRegion() { return palette_region_; }
    void* Base() { return device_ ? vdev_get_base(device_) : nullptr; }
    size_t MappedSize() const { return device_ ? vdev_get_mapped_size(device_) : 0; }
    const std::array<uint32_t, kLinkPaletteEntries>& Palette() const { return palette_; }
    const EncoderCaps& Capabilities() const { return caps_; }
    // Null without a stream area.
    HTSGrabber* Grabber() { return grabber_.get(); }
    bool UnscaledGrabbing() const { return unscaled_grabbing_; }
    bool HeaderReuse() const { return header_reuse_; }
    // The station queue's id, or -1 (no queue work then).
    int StationQueue() const { return station_queue_; }

private:
    bool Attach(const SessionSetupRecord& record);
    bool PrepareRelay(const SessionSetupRecord& record);
    bool SetUpEncoder(const SessionSetupRecord& record, const StationSegmentOptions& options);

    bool ready_ = false;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t depth_ = 0;
    VirtualDevice* device_ = nullptr;
    VdevRecord* record_ = nullptr;
    std::span<uint8_t> frame_buffer_;
    std::span<uint8_t> cell_map_;
    std::span<uint8_t> stream_area_;
    std::span<uint8_t> cursor_image_;
    std::span<uint8_t> cursor_mask_;
    std::span<uint8_t> palette_region_;
    std::array<uint32_t, kLinkPaletteEntries> palette_{};
    std::unique_ptr<IScreenEncoder> encoder_;
    std::unique_ptr<HTSGrabber> grabber_;
    EncoderCaps caps_{};
    bool unscaled_grabbing_ = false;
    bool header_reuse_ = false;
    int station_queue_ = -1;
};
