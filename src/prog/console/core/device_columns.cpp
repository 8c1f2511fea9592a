/*
 * Supplies the device list pages with their column ids, a translated title for an id, and the
 * visible flag of each column under a stored choice. The static id list is the one source of
 * order: ColumnsOfChoice walks it and merely looks each id up in the stored bytes. The order of
 * the stored slots therefore has no effect, and a stored id that is not in the list adds no
 * column. Titles are looked up separately and play no part in visibility.
 */
#include "console/core/device_columns.h"

#include "byteorder/little_endian.h"
#include "clientlib/qt/device_record.h"

#include <QCoreApplication>

#include <array>

namespace {

// A slot is four bytes, so at most the first 80 bytes of a choice are looked at.
constexpr int kChoiceSlots = 20;
// Bits 16 to 23 of a connection field's id carry the profile number. They are masked off before
// the title lookup, so 0x10030010 is titled like 0x10000010.
constexpr std::uint32_t kProfileNumberBits = 0x00FF0000u;
constexpr std::uint32_t kConnectionFieldBase = 0x10000000u;

QString Tr(const char* text) { return QCoreApplication::translate("DeviceListView", text); }

}  // namespace

const QList<std::uint32_t>& DeviceListColumnIds() {
    static const QList<std::uint32_t> ids{
        kColumnDeviceName, kColumnUserName,        kColumnSession,      kColumnSerialNumber,   kColumnDeviceState,
        kColumnVersion,    kColumnBuildNumber,     kColumnSchemaId,     kColumnDeviceId,       kColumnBootServer,
        kColumnIpAddress,  kColumnIpType,          kColumnStaticIp,     kColumnGatewayIp,      kColumnMac,
        kColumnPassword,   kColumnConnectionState, kColumnComputerName, kColumnServerIpAddress};
    return ids;
}

QString DeviceColumnName(std::uint32_t column_id) {
    switch (column_id) {
    case kColumnDeviceName: return Tr("Device Name");
    case kColumnUserName: return Tr("User Name");
    case kColumnSession: return Tr("Session");
    case kColumnSerialNumber: return Tr("Serial Number");
    case kColumnDeviceState: return Tr("Device State");
    case kColumnVersion: return Tr("Version");
    case kColumnBuildNumber: return Tr("Build Number");
    case kColumnSchemaId: return Tr("Schema ID");
    case kColumnDeviceId: return Tr("Device ID");
    case kColumnBootServer: return Tr("Boot Server");
    case kColumnIpAddress: return Tr("IP Address");
    case kColumnIpType: return Tr("IP Type");
    case kColumnStaticIp: return Tr("Static IP");
    case kColumnGatewayIp: return Tr("Gateway IP");
    case kColumnMac: return Tr("MAC");
    case kColumnPassword: return Tr("Password");
    case kColumnConnectionState: return Tr("Connection State");
    case kColumnComputerName: return Tr("Computer Name");
    case kColumnServerIpAddress: return Tr("Server IP Address");
    // This id has a title but is not in DeviceListColumnIds, so ColumnsOfChoice never returns it.
    case kColumnProfileName: return Tr("Profile Name");
    default: break;
    }
    // Connection fields are titled whatever their profile number.
    if (column_id < kConnectionFieldBase) return {};
    switch (column_id & ~kProfileNumberBits) {
    case 0x10000010: return Tr("Connection Name");
    case 0x10000020: return Tr("Connection Status");
    case 0x10000030: return Tr("Server IP Addess");
    case 0x10000050: return Tr("User Name");
    case 0x10000060: return Tr("Autologon Mode");
    case 0x10000080: return Tr("Application AutoStart");
    case 0x10000090: return Tr("Application Name");
    case 0x100000A0: return Tr("Application Directory");
    case 0x100000B0: return Tr("Video Mode");
    default: return {};
    }
}

QList<DeviceListColumn> ColumnsOfChoice(const QByteArray& choice) {
    // Zero-filled, so slots beyond the stored bytes read as id 0.
    std::array<std::uint32_t, kChoiceSlots> slot_ids{};
    // Whole ids only: 10 bytes give 2 slots and the last 2 bytes are dropped, while 100 bytes are
    // capped at 80 and give 20 slots.
    const int used = qMin<int>(choice.size(), kChoiceSlots * 4) / 4;
    for (int slot = 0; slot < used; ++slot)
        slot_ids[slot] = byteorder::load_le32(reinterpret_cast<const std::uint8_t*>(choice.constData()) + slot * 4);

    QList<DeviceListColumn> columns;
    for (const std::uint32_t id : DeviceListColumnIds()) {
        bool visible = choice.isEmpty() || id == kColumnDeviceName;
        for (const std::uint32_t slot_id : slot_ids) visible = visible || slot_id == id;
        columns.append({id, visible});
    }
    return columns;
}
