/*
 * Turns a settings record in shared memory into a checked private copy, loading the record first
 * if nobody has. Attaching fills it through streaming_config_load when the loaded word is 0 and
 * then ends in the same checked copy for first and later users alike. The key table supplies both
 * the bounds and the fallback values for all of this.
 */
#include "streaming_settings.h"

#include <atomic>
#include <cstring>

namespace {

// Each row is key, default, minimum, maximum. The order must match StreamingKey, since a row's
// position is the value's index in the shared record. A default must lie within its own bounds,
// because it replaces rejected values without another check.
constexpr std::array<StreamingKeyBounds, kStreamingKeyCount> kKeys{{
    {"capture", 1, 0, 1},
    {"minwidth", 320, 0, 1920},
    {"minheight", 240, 0, 1080},
    {"maxwidth", 1920, 0, 1920},
    {"maxheight", 1080, 0, 1080},
    {"maxwidthunscaled", 960, 0, 1024},
    {"maxheightunscaled", 600, 0, 1080},
    {"blocksize", 64000, 32000, 128000},
    {"channels", 1, 1, 1},
    {"timelimit", 800, 0, 10000},
    {"timeclose", 400, 0, 10000},
    {"timemax", 120, 0, 1000},
    {"timemin", 5, 0, 1000},
    {"ignorefragmentupdate", 50, 0, 1000},
    {"thresholdstream", 6, 0, 100},
    {"thresholdkeycolor", 4, 0, 100},
    {"escapethreadrate", 5, 1, 100},
    {"dynamicquality", 1, 0, 1},
    {"maxuncompressed", 2097152, 0, 2097152},
    {"maxcompressed", 204740, 0, 204800},
    {"maxquality", 100, 0, 100},
    {"defquality", 80, 0, 100},
    {"scalinguseasm", 0, 0, 1},
    {"scalingalgorithm", 1, 0, 6},
}};

constexpr std::array<const char*, kScalerCount> kScalers{
    "DECIM", "SMOOTH", "SWSCALE", "ASM_DECIM", "ASM_DECIM_SSE", "ASM_DECIM_BGRA_TO_RGB", "CUDA",
};

// Clearing the slot and copying at most 99 characters leaves every name terminated and no stale
// bytes behind it.
void write_scaler_names(StreamingSettings& record) {
    for (size_t i = 0; i < kScalerCount; ++i) {
        std::memset(record.scaler_name[i], 0, kScalerNameSize);
        std::strncpy(record.scaler_name[i], kScalers[i], kScalerNameSize - 1);
    }
}

}  // namespace

const std::array<StreamingKeyBounds, kStreamingKeyCount>& streaming_keys() { return kKeys; }
const std::array<const char*, kScalerCount>& streaming_scaler_names() { return kScalers; }

StreamingSettings streaming_defaults() {
    StreamingSettings record{};
    for (size_t i = 0; i < kStreamingKeyCount; ++i) record.value[i] = kKeys[i].default_value;
    write_scaler_names(record);
    return record;
}

StreamingSettings streaming_settings_copy(std::span<const uint8_t> shared, unsigned* corrected) {
    unsigned changes = 0;
    StreamingSettings copy = streaming_defaults();
    if (shared.size() >= sizeof(StreamingSettings)) {
        // The whole record is copied once and only the copy is checked, so a process writing to
        // the shared memory meanwhile cannot alter a value that has already passed.
        std::memcpy(&copy, shared.data(), sizeof copy);
        for (size_t i = 0; i < kStreamingKeyCount; ++i) {
            if (copy.value[i] < kKeys[i].minimum || copy.value[i] > kKeys[i].maximum) {
                copy.value[i] = kKeys[i].default_value;
                ++changes;
            }
        }
        for (auto& name : copy.scaler_name) {
            if (std::memchr(name, 0, kScalerNameSize) == nullptr) {
                // Gives up the last character: 100 bytes without a zero become a name of 99.
                name[kScalerNameSize - 1] = 0;
                ++changes;
            }
        }
    } else {
        // A region that is too short counts as one change, so the caller can tell these defaults
        // from a sound record.
        ++changes;
    }
    if (corrected) *corrected = changes;
    return copy;
}

StreamingSettings streaming_settings_attach(std::span<uint8_t> shared, const std::string& path, unsigned* corrected) {
    // The atomic access below needs an aligned word. A short or misaligned region is left
    // unwritten and yields the defaults, with corrected at 1.
    if (shared.size() < sizeof(StreamingSettings) ||
        reinterpret_cast<uintptr_t>(shared.data()) % alignof(uint32_t) != 0)
        return streaming_settings_copy({}, corrected);
    auto* record = reinterpret_cast<StreamingSettings*>(shared.data());
    std::atomic_ref<uint32_t> loaded(record->loaded);
    if (loaded.load() == 0) {
        // The file is read into a private record, so half-loaded values never stand in shared
        // memory.
        StreamingSettings fresh = streaming_defaults();
        StreamingLoadReport report;
        streaming_config_load(fresh, report, path);
        std::memcpy(record->value, fresh.value, sizeof fresh.value);
        std::memcpy(record->scaler_name, fresh.scaler_name, sizeof fresh.scaler_name);
        // Set last, so a process that reads 1 finds values and names in place. It is set even when
        // the file could not be read: the defaults then stay and later users do not try again.
        loaded.store(1);
    }
    return streaming_settings_copy(shared.first(sizeof(StreamingSettings)), corrected);
}
