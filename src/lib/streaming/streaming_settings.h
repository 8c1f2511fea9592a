// The streaming settings: 24 bounded integers of the group "streaming" in
// korrel.conf and the names of the seven scalers, kept for a session in an
// 800-byte record at the start of its video segment's extra region. The link
// process and the session's GL hook library share that record; the first of
// them loads it, the others take it as it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

inline constexpr size_t kStreamingKeyCount = 24;
inline constexpr size_t kScalerCount = 7;
inline constexpr size_t kScalerNameSize = 100;
inline constexpr size_t kStreamingReportLineSize = 200;  // with the terminating zero
inline constexpr const char* kStreamingGroup = "streaming";
inline constexpr const char* kKorrelConfPath = "/etc/halvermoot/korrel.conf";

struct StreamingSettings {
    int32_t value[kStreamingKeyCount];
    char scaler_name[kScalerCount][kScalerNameSize];
    uint32_t loaded;  // 0 until the first user has loaded the record
};
static_assert(sizeof(StreamingSettings) == 800);
static_assert(offsetof(StreamingSettings, scaler_name) == 96);
static_assert(offsetof(StreamingSettings, loaded) == 796);

// Value indices, in key order.
enum StreamingKey : size_t {
    kStreamingCapture,
    kStreamingMinWidth,
    kStreamingMinHeight,
    kStreamingMaxWidth,
    kStreamingMaxHeight,
    kStreamingMaxWidthUnscaled,
    kStreamingMaxHeightUnscaled,
    kStreamingBlockSize,
    kStreamingChannels,
    kStreamingTimeLimit,
    kStreamingTimeClose,
    kStreamingTimeMax,
    kStreamingTimeMin,
    kStreamingIgnoreFragmentUpdate,
    kStreamingThresholdStream,
    kStreamingThresholdKeyColor,
    kStreamingEscapeThreadRate,
    kStreamingDynamicQuality,
    kStreamingMaxUncompressed,
    kStreamingMaxCompressed,
    kStreamingMaxQuality,
    kStreamingDefQuality,
    kStreamingScalingUseAsm,
    kStreamingScalingAlgorithm,
};

struct StreamingKeyBounds {
    const char* key;
    int32_t default_value;
    int32_t minimum;
    int32_t maximum;
};

const std::array<StreamingKeyBounds, kStreamingKeyCount>& streaming_keys();
const std::array<const char*, kScalerCount>& streaming_scaler_names();

// A record of every default with the scaler names; loaded word 0.
StreamingSettings streaming_defaults();

struct StreamingLoadReport {
    std::array<std::string, kStreamingKeyCount> errors;  // the key-file library's error per key, empty when none
    std::string load_error;                              // why the file was not read
    std::array<std::string, kStreamingKeyCount> lines;   // one report line per key
};

// Reads the 24 values and writes the scaler names into record; the loaded
// word is the caller's. Every missing, malformed or out-of-bounds value falls
// back to its default. 1 when the file was read, 0 when not.
int streaming_config_load(StreamingSettings& record, StreamingLoadReport& report,
                          const std::string& path = kKorrelConfPath);

// Copies a record out of memory that others can write and checks the copy:
// a value outside its bounds becomes its default and every scaler name ends
// inside its slot. corrected (optional) counts the values and names changed.
// Fewer than 800 bytes give the defaults.
StreamingSettings streaming_settings_copy(std::span<const uint8_t> shared, unsigned* corrected = nullptr);

// The record at shared (4-byte aligned, at least 800 bytes): loads the file
// into it when its loaded word is 0 and sets the word, then answers a checked
// copy (corrected as for streaming_settings_copy).
StreamingSettings streaming_settings_attach(std::span<uint8_t> shared, const std::string& path = kKorrelConfPath,
                                            unsigned* corrected = nullptr);
