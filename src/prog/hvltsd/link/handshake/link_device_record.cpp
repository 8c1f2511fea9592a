/*
 * Gathers what is known of a connected device into one record: the addresses come from the socket,
 * the ids from the caller and this process, and the rest from the client descriptor and the
 * connection. Descriptor fields are read partly by name and partly at fixed byte offsets. The MAC
 * words are those the handshake stored in the connection, so the record is built after the
 * negotiation.
 */
#include "link/handshake/link_device_record.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "records/identity.h"

namespace {

using linkwire::GetBytes;
using linkwire::GetU16;
using linkwire::GetU32;
using linkwire::RecordBytes;

// IPv4 address in network byte order, 0 when unreadable.
uint32_t address_of(int socket, int (*query)(int, sockaddr*, socklen_t*)) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    // The address of an IPv6 socket is cut to fit but keeps its family, so it yields 0 here.
    if (query(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sin_family != AF_INET) return 0;
    return address.sin_addr.s_addr;
}

// The record is packed: its words are read into locals, never bound in place.
uint32_t u32_at(std::span<const uint8_t> bytes, size_t offset) {
    uint32_t value = 0;
    GetU32(bytes, offset, value);
    return value;
}

uint16_t u16_at(std::span<const uint8_t> bytes, size_t offset) {
    uint16_t value = 0;
    GetU16(bytes, offset, value);
    return value;
}

}  // namespace

// Reads the same word that the record carries as model_code, for callers that need it alone.
uint32_t DescriptorModelCode(const linkwire::ClientDescriptor& descriptor) {
    return u32_at(RecordBytes(descriptor), kDescriptorModelCodeOffset);
}

DeviceRecord MakeLinkDeviceRecord(const DeviceConnection& connection, const linkwire::ClientDescriptor& descriptor,
                                  uint32_t station_id, uint32_t station_number) {
    const auto bytes = RecordBytes(descriptor);
    DeviceRecord record = make_device_record();
    record.device_type = DEVICE_TYPE_NETWORK;
    record.station_id = station_id;
    // The process id is taken at this moment, so the link process itself has to make the call.
    record.link_pid = static_cast<uint32_t>(getpid());
    record.serial_number = station_number;
    record.device_socket = connection.socket;
    record.device_address = address_of(connection.socket, getpeername);
    record.server_address = address_of(connection.socket, getsockname);
    std::memcpy(record.descriptor_magic, descriptor.magic, sizeof record.descriptor_magic);
    record.firmware_major = u16_at(bytes, kDescriptorFirmwareMajorOffset);
    record.firmware_minor = u16_at(bytes, kDescriptorFirmwareMinorOffset);
    record.width = descriptor.width;
    record.height = descriptor.height;
    record.depth = descriptor.depth;
    for (size_t i = 0; i < connection.mac_words.size(); ++i) record.mac_words[i] = connection.mac_words[i];
    record.model_code = u32_at(bytes, kDescriptorModelCodeOffset);
    record.firmware_build = u32_at(bytes, kDescriptorBuildOffset);
    record.model_revision = u32_at(bytes, kDescriptorRevisionOffset);
    // The whole field is copied as raw bytes; no conversion is done here.
    GetBytes(bytes, kDescriptorDeviceTextOffset,
             std::span(reinterpret_cast<uint8_t*>(record.device_text), sizeof record.device_text));
    // The modes are consecutive 32-bit words: the third is read at 884 + 2 * 4 = 892.
    for (size_t i = 0; i < kDeviceVideoModeCount; ++i)
        record.video_modes[i] = u32_at(bytes, kDescriptorVideoModesOffset + i * sizeof(uint32_t));
    record.auxiliary_value = u16_at(bytes, kDescriptorAuxiliaryOffset);
    return record;
}
