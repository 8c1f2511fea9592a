// What a session asks of the drivers of its station: the card's resolution,
// the stations table of the card driver and the readiness query of a USB box.
#pragma once

#include <cstddef>
#include <cstdint>

// On "/dev/hvvideo%lu_0" of the card (write-only), argument: resolution index.
constexpr unsigned long kCardVideoSetResolution = 0xCA06;
constexpr const char* kCardVideoPathFormat = "/dev/hvvideo%lu_0";

// Results of reading the stations table.
constexpr int kStationsInfoMissing = 0x3100A4;
constexpr int kStationsInfoBadLine = 0x3100C0;
// One line of the table; card and station counted from 0.
constexpr const char* kStationsInfoLineFormat =
    "card: %lu station: %lu video: %*s sound: %*s resolution: %lu%*c%lu%*c%lu";

// The readiness query of a USB box: ioctl request 0 with this block; the box
// fills the answer, whose bytes sum to 0 modulo 256 once it is ready.
constexpr unsigned long kUsbBoxQueryRequest = 0;
constexpr uint8_t kUsbBoxQueryCommand = 20;
constexpr size_t kUsbBoxAnswerSize = 128;

struct UsbBoxQueryBlock {
    uint8_t command;  // kUsbBoxQueryCommand
    uint8_t reserved[31];
    uint8_t* answer;  // kUsbBoxAnswerSize bytes
};
static_assert(offsetof(UsbBoxQueryBlock, answer) == 32);

// Display numbers of a USB box while it is not ready.
constexpr int32_t kUsbDisplayWaiting = -11111;
constexpr int32_t kUsbDisplayQueryFailed = -3;
constexpr int32_t kUsbDisplayBadChecksum = -2;
constexpr int32_t kUsbDisplayStartFailed = -1;
