// The DeviceRecord with which a link process asks the daemon for its
// device's session.
#pragma once

#include <cstdint>

#include "link/framing/device_connection.h"
#include "linkwire/client_descriptor.h"
#include "records/device_record.h"

// Where the record's descriptor fields lie in the client descriptor.
constexpr size_t kDescriptorFirmwareMajorOffset = 10;
constexpr size_t kDescriptorFirmwareMinorOffset = 12;
constexpr size_t kDescriptorModelCodeOffset = 1440;
constexpr size_t kDescriptorBuildOffset = 1444;
constexpr size_t kDescriptorRevisionOffset = 1448;
constexpr size_t kDescriptorDeviceTextOffset = 1452;
constexpr size_t kDescriptorVideoModesOffset = 884;
constexpr size_t kDescriptorAuxiliaryOffset = 1076;

uint32_t DescriptorModelCode(const linkwire::ClientDescriptor& descriptor);

// Network device, station id and number, this process as its link, the
// addresses of both ends of the socket, and the descriptor's fields.
DeviceRecord MakeLinkDeviceRecord(const DeviceConnection& connection, const linkwire::ClientDescriptor& descriptor,
                                  uint32_t station_id, uint32_t station_number);
