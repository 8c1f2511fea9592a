/*
 * Creates device records and reads received ones back, ending their texts inside their fields.
 */
#include "records/device_record.h"

#include "records/record_bytes.h"
#include "records/text_field.h"

DeviceRecord make_device_record() {
    DeviceRecord record{};
    record.record_size = kDeviceRecordSize;
    return record;
}

std::optional<DeviceRecord> parse_device_record(std::span<const uint8_t> bytes) {
    std::optional<DeviceRecord> record = record_from_bytes<DeviceRecord>(bytes);
    // The right length is not enough: all-zero bytes carry a size field of 0.
    if (!record || record->record_size != kDeviceRecordSize) return std::nullopt;
    terminate_text_field(record->device_text);
    terminate_text_field(record->node_path);
    return record;
}
