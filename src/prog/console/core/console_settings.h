// The console's own settings, the record of "HvConsole.xml".
#pragma once

#include "clientlib/qt/xml_storable.h"
#include "console/core/device_group.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

inline constexpr const wchar_t* kConsoleSettingsFile = L"HvConsole.xml";
inline constexpr const char* kConsoleSettingsRoot = "HVSettings";

// Owns the groups in both lists and frees them when destroyed. The other fields are plain values
// that callers set directly; ranges are corrected by Read alone, and Write stores the fields as
// they stand.
class HvConsoleSettings final : public IXmlStorable {
public:
    HvConsoleSettings() = default;
    ~HvConsoleSettings();
    // A copy would hold the same group pointers, and both objects would delete them.
    HvConsoleSettings(const HvConsoleSettings&) = delete;
    HvConsoleSettings& operator=(const HvConsoleSettings&) = delete;

    // Values out of range are corrected as they are read.
    void Read(IXmlRead& store) override;
    void Write(IXmlWrite& store) const override;

    // Null when no group has the name. The pointer is good until the group is removed, its list
    // cleared or the settings read again.
    DeviceGroup* FindDeviceGroup(const QString& name) const;
    DeviceGroup* FindZSeriesDeviceGroup(const QString& name) const;
    // The names replace what the list held, in group order.
    void GetDeviceGroupNames(QStringList& names) const;
    void GetZSeriesDeviceGroupNames(QStringList& names) const;
    // Does nothing when the name is not found.
    void RemoveDeviceGroup(const QString& name);
    void RemoveZSeriesDeviceGroup(const QString& name);
    void ClearDeviceGroups();
    void ClearZSeriesDeviceGroups();

    bool AutoRefreshClientDeviceLists = false;
    bool HideUsbControllers = false;
    bool HideUnconnectedPorts = false;
    // From 1 to 3 after Read.
    std::int32_t SearchMethod = 1;
    // Each netmask belongs to the address of the same number and is 4 to 30 after Read.
    std::int32_t Netmask1 = 24;
    std::int32_t Netmask2 = 24;
    std::int32_t Netmask3 = 24;
    std::int32_t Netmask4 = 24;
    std::int32_t Netmask5 = 24;
    // After Read, either empty or a dotted IPv4 address.
    QString FirstIpAddress1;
    QString FirstIpAddress2;
    QString FirstIpAddress3;
    QString FirstIpAddress4;
    QString FirstIpAddress5;
    QString Admin;                            // at most 16 UTF-16 units; enciphered in the file
    QList<DeviceGroup*> deviceGroups;         // P-series, owned
    QList<DeviceGroup*> zSeriesDeviceGroups;  // Z-series, owned
    QByteArray MainWindowGeometry;
    QByteArray PSeriesDeviceListColumns;
    QByteArray ZSeriesDeviceListColumns;

private:
    void ReadAdmin(IXmlRead& store);
    void WriteAdmin(IXmlWrite& store) const;
};
