/*
 * Attaches the link to its station's shared video device and prepares everything the video relay
 * reads from it. Construction runs three steps, each relying on the one before: check the mapping,
 * cut the frame buffer, cell map and optional regions out of it, then point the encoder at them.
 * The first failure ends construction with the ready flag still false, while whatever was acquired
 * stays held until the destructor. The spans are views into the mapping, so they are good only
 * while the device is open.
 */
#include "link/session/station_segment.h"

#include <sys/msg.h>
#include <unistd.h>

#include <cstring>

#include "sys/log.h"

namespace {

// Rounds up, so that a cell only partly covered at the edge still counts: 1366 pixels in cells of
// 8 give 1373 / 8 = 171. The cell size must not be 0.
uint32_t cells_for(uint32_t pixels, uint32_t cell) { return (pixels + cell - 1) / cell; }

// The offset counts words but the size counts bytes. A region that cannot be had comes back as an
// empty span, so callers test the size and need no null check.
std::span<uint8_t> region(void* base, size_t mapped, uint32_t offset_words, uint32_t size) {
    auto* start = static_cast<uint8_t*>(vdev_region_at(base, mapped, offset_words, size));
    return start ? std::span<uint8_t>(start, size) : std::span<uint8_t>();
}

}  // namespace

StationSegment::StationSegment(const SessionSetupRecord& record, SlotTable& slots,
                               const StationSegmentOptions& options) {
    width_ = record.width;
    height_ = record.height;
    depth_ = record.depth;
    // A grey ramp at half brightness, shifted as one word: index 255 gives 0xFFFFFF >> 1 =
    // 0x7FFFFF. It must be filled before SetUpEncoder, which hands it to the encoder at depth 8.
    for (size_t i = 0; i < palette_.size(); ++i) palette_[i] = static_cast<uint32_t>(i * 0x010101u) >> 1;
    if (!Attach(record) || !PrepareRelay(record) || !SetUpEncoder(record, options)) return;

    // Read after SetUpEncoder, because the encoder's Init may have changed the capabilities.
    header_reuse_ = (caps_.feature_word & kFeatureStreamGrabber) != 0;
    SlotEntry& stream = slots[ChannelRole::kStream];
    const bool stream_area = (record_->flags & VDEV_FLAG_EXTRA_ENABLED) && (stream.flags & kSlotPresent);
    if (stream_area) {
        stream_area_ =
            region(vdev_get_base(device_), vdev_get_mapped_size(device_), record_->extra_offset, record_->extra_size);
    }
    // The area must hold the picture fields; a shorter one is no stream area.
    if (stream_area_.size() <= kStreamAreaPictureOffset) stream_area_ = {};
    // `slots` is the caller's own table, so clearing the flags here makes later senders see the
    // stream role as absent. A grabber therefore exists only together with a stream area.
    if (stream_area_.empty())
        stream.flags = 0;
    else
        grabber_ = std::make_unique<HTSGrabber>(stream_area_, header_reuse_, options.korrel_conf);

    // Without IPC_CREAT this only looks up a queue that exists already. A failure leaves -1 and
    // does not keep the segment from being ready.
    station_queue_ = msgget(static_cast<key_t>(record.station_id), 0600);
    ready_ = true;
}

StationSegment::~StationSegment() {
    // The encoder holds raw pointers into the mapping, so it is released before the device is
    // freed.
    if (encoder_) encoder_->Release();
    // The daemon owns the segment and removes it with the session.
    if (device_) vdev_free(device_);
}

bool StationSegment::Attach(const SessionSetupRecord& record) {
    device_ = vdev_open(record.station_id);
    void* base = vdev_map(device_);
    if (!base) {
        HV_LOG(LOG_LEVEL_ERROR, "ERROR: no video device for station %u", record.station_id);
        return false;
    }
    const size_t mapped = vdev_get_mapped_size(device_);
    if (vdev_check_header(base, mapped) != VDEV_CHECK_OK) return false;
    VdevHeader* header = vdev_header_at(base, mapped);
    // These are the first writes to the segment, made only once its header has passed. The mode is
    // checked later, so a link refused for its mode has still left its pid here.
    header->global.link_pid = static_cast<uint32_t>(getpid());
    std::memset(header->global.link_cleared, 0, sizeof header->global.link_cleared);

    switch (vdev_check_station_record(base, mapped, record.width, record.height, record.depth)) {
    case VDEV_CHECK_OK: break;
    case VDEV_CHECK_INCOMPATIBLE:
        HV_LOG(LOG_LEVEL_ERROR, "ERROR: device %u not compatible\n", record.station_id);
        return false;
    case VDEV_CHECK_WRONG_MODE:
        HV_LOG(LOG_LEVEL_ERROR, "ERROR: device %u has wrong resolution\n", record.station_id);
        return false;
    default: return false;
    }
    // Set last: a non-null record_ means that the header, the station record and the mode have all
    // passed.
    record_ = vdev_record_at(base, mapped);
    return true;
}

bool StationSegment::PrepareRelay(const SessionSetupRecord& record) {
    void* base = vdev_get_base(device_);
    const size_t mapped = vdev_get_mapped_size(device_);
    frame_buffer_ = region(base, mapped, record_->fb_offset, record_->fb_size);
    cell_map_ = region(base, mapped, record_->cell_map_offset, record_->cell_map_size);
    // A cell size of 0 in the record stands for 8. The products below are taken in 64 bits so that
    // they cannot wrap; 1920x1080 gives 240 * 135 = 32400 cells, at one map byte each.
    const uint32_t cell = record_->cell_size ? record_->cell_size : 8;
    const uint64_t cells = uint64_t{cells_for(record.width, cell)} * cells_for(record.height, cell);
    const uint64_t frame_bytes = uint64_t{vdev_frame_pitch(record.width, record.depth)} * record.height;
    // The segment is writable by others: its regions must hold the screen.
    if (frame_buffer_.size() < frame_bytes || cell_map_.size() < cells) {
        HV_LOG(LOG_LEVEL_ERROR, "ERROR: device %u has wrong resolution\n", record.station_id);
        return false;
    }
    // Offsets and sizes are copied once: the record stays writable by others.
    const uint32_t cursor_offset = record_->cursor_offset, mask_offset = record_->mask_offset;
    const uint32_t cursor_size = record_->cursor_size, mask_size = record_->mask_size;
    // The cursor is optional: unless both planes are large enough, both spans stay empty and the
    // link starts all the same.
    if (cursor_size >= VDEV_CURSOR_PLANE_BYTES && mask_size >= VDEV_CURSOR_PLANE_BYTES) {
        cursor_image_ = region(base, mapped, cursor_offset, VDEV_CURSOR_PLANE_BYTES);
        cursor_mask_ = region(base, mapped, mask_offset, VDEV_CURSOR_PLANE_BYTES);
    }
    const uint32_t palette_offset = record_->palette_offset, palette_size = record_->palette_size;
    if ((record_->flags & VDEV_FLAG_PALETTE) && palette_size >= kLinkPaletteEntries * 4)
        palette_region_ = region(base, mapped, palette_offset, kLinkPaletteEntries * 4);
    std::memset(cell_map_.data(), kCellMapInitial, cell_map_.size());
    // The counter starts at the number of cells, not at the map's size, which may be larger.
    record_->change_counter = static_cast<uint32_t>(cells);
    record_->cursor_events = VDEV_CURSOR_SHAPE_RESEND;
    for (uint32_t& word : record_->palette_changed) word = kPaletteChangedInitial;
    return true;
}

bool StationSegment::SetUpEncoder(const SessionSetupRecord& record, const StationSegmentOptions& options) {
    encoder_ = options.create_encoder ? options.create_encoder() : std::make_unique<NullScreenEncoder>();
    try {
        encoder_->Reset(cell_map_.data(), frame_buffer_.data(), cell_map_.size(), frame_buffer_.size());
    } catch (int error) {
        HV_LOG(LOG_LEVEL_ERROR, "Desktop protocol initialization failed (exception %d)", error);
        // Dropped so that the destructor does not call Release on an encoder whose Reset failed.
        encoder_.reset();
        return false;
    }
    caps_ = EncoderCaps::FromBytes(std::span<const uint8_t, kEncoderCapsSize>(record.capabilities));
    // Taken from the record's capabilities as they came, before the configuration and the encoder
    // can alter them.
    unscaled_grabbing_ = (caps_.feature_word & kFeatureUnscaledGrabbing) != 0;
    apply_enable_op4(caps_, configFileKorrel(options.korrel_conf).GetEnableOp4());

    std::array<uint8_t, kEncoderCapsSize> caps_bytes{};
    caps_.ToBytes(caps_bytes);
    // Init gets a writable copy and may change it; reading the bytes back keeps caps_ in step with
    // the encoder.
    encoder_->Init(caps_bytes);
    caps_ = EncoderCaps::FromBytes(caps_bytes);
    encoder_->SetMode(record.width, record.height, record.depth);
    encoder_->MoveCursor(static_cast<int32_t>(record.width / 2), static_cast<int32_t>(record.height / 2), true);
    if (record.depth == 8) encoder_->SetPalette(0, palette_);
    return true;
}
