// DeviceRecord: how a link process (or the card and USB-box set-up)
// describes one access device to the session list. Data of
// NETAPI_CREATE_SESSION.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

constexpr uint16_t kDeviceRecordSize = 3780;
constexpr size_t kDeviceVideoModeCount = 20;

#pragma pack(push, 1)
struct DeviceRecord {
    uint16_t record_size;  // kDeviceRecordSize
    uint16_t device_type;
    uint8_t reserved_4[2];
    int32_t display_number;  // 0 while unknown
    uint32_t station_id;
    uint32_t session_number;  // 0 from the writer; the session list writes its number back
    uint32_t link_pid;
    uint32_t serial_number;
    uint8_t reserved_26[4];
    int32_t device_socket;        // inside the link process; the daemon does not read it
    uint32_t device_address;      // IPv4, network byte order
    uint32_t server_address;      // IPv4 of the server end, network byte order
    uint8_t descriptor_magic[8];  // first bytes of the client descriptor, "KELD4300"
    uint16_t firmware_major;
    uint16_t firmware_minor;
    uint8_t reserved_54[64];
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t mac_words[3];
    uint32_t model_code;
    uint32_t firmware_build;
    uint32_t model_revision;
    uint8_t reserved_154[8];
    char device_text[64];  // the serial text of a network device
    uint8_t reserved_226[3072];
    uint32_t reserved_3298;
    uint32_t reserved_3302[3];
    uint32_t video_modes[kDeviceVideoModeCount];  // (width << 16) | height; 0 = none
    uint16_t auxiliary_value;                     // for the station's video device header
    uint8_t information_block[128];               // for the station's video device header
    char node_path[128];                          // USB boxes: the node whose display is started
    uint8_t reserved_3652[128];
};
#pragma pack(pop)

static_assert(sizeof(DeviceRecord) == kDeviceRecordSize);
static_assert(offsetof(DeviceRecord, device_type) == 2);
static_assert(offsetof(DeviceRecord, display_number) == 6);
static_assert(offsetof(DeviceRecord, station_id) == 10);
static_assert(offsetof(DeviceRecord, session_number) == 14);
static_assert(offsetof(DeviceRecord, link_pid) == 18);
static_assert(offsetof(DeviceRecord, serial_number) == 22);
static_assert(offsetof(DeviceRecord, device_socket) == 30);
static_assert(offsetof(DeviceRecord, device_address) == 34);
static_assert(offsetof(DeviceRecord, server_address) == 38);
static_assert(offsetof(DeviceRecord, descriptor_magic) == 42);
static_assert(offsetof(DeviceRecord, firmware_major) == 50);
static_assert(offsetof(DeviceRecord, firmware_minor) == 52);
static_assert(offsetof(DeviceRecord, width) == 118);
static_assert(offsetof(DeviceRecord, height) == 122);
static_assert(offsetof(DeviceRecord, depth) == 126);
static_assert(offsetof(DeviceRecord, mac_words) == 130);
static_assert(offsetof(DeviceRecord, model_code) == 142);
static_assert(offsetof(DeviceRecord, firmware_build) == 146);
static_assert(offsetof(DeviceRecord, model_revision) == 150);
static_assert(offsetof(DeviceRecord, device_text) == 162);
static_assert(offsetof(DeviceRecord, reserved_3298) == 3298);
static_assert(offsetof(DeviceRecord, video_modes) == 3314);
static_assert(offsetof(DeviceRecord, auxiliary_value) == 3394);
static_assert(offsetof(DeviceRecord, information_block) == 3396);
static_assert(offsetof(DeviceRecord, node_path) == 3524);
static_assert(offsetof(DeviceRecord, reserved_3652) == 3652);

// A cleared record carrying its size; the writer fills the rest.
DeviceRecord make_device_record();

// A received record: exactly kDeviceRecordSize bytes whose size field says
// so, else nothing. The peer's texts (device text, node path) may fill their
// fields; they come back terminated inside them.
std::optional<DeviceRecord> parse_device_record(std::span<const uint8_t> bytes);
