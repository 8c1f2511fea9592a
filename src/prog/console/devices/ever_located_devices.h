// Every network access device the console has seen, the record of
// "Devices.xml", so that the next start knows them before discovery does.
#pragma once

#include "clientlib/keld_records.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/xml_storable.h"

#include <QList>

#include <array>
#include <cstdint>

inline constexpr const wchar_t* kRememberedDevicesFile = L"Devices.xml";
inline constexpr const char* kRememberedDevicesRoot = "DeviceList";

// One remembered device as one "Device" element.
class EverLocatedDevicesHelper final : public IXmlStorable {
public:
    static constexpr std::size_t kStoredInfoSize = 304;  // 19 cipher blocks
    static constexpr std::size_t kAddressSize = sizeof(KeldDevOrigin);

    EverLocatedDevicesHelper() { Reset(); }
    ~EverLocatedDevicesHelper();
    EverLocatedDevicesHelper(const EverLocatedDevicesHelper&) = delete;
    EverLocatedDevicesHelper& operator=(const EverLocatedDevicesHelper&) = delete;

    void Reset();
    // The information block is stored enciphered, with the flag that says
    // configuration data travels enciphered cleared in the stored copy.
    void Read(IXmlRead& store) override;
    void Write(IXmlWrite& store) const override;

    std::array<std::uint8_t, kKeldInfoReplySize> info{};
    std::array<std::uint8_t, kAddressSize> address{};
};

class EverLocatedDevices final : public IXmlStorable {
public:
    EverLocatedDevices() = default;
    ~EverLocatedDevices();
    EverLocatedDevices(const EverLocatedDevices&) = delete;
    EverLocatedDevices& operator=(const EverLocatedDevices&) = delete;

    // Puts `device` in place of a record of the same device, or at the end;
    // the list takes a reference.
    void AddOrReplace(KeldDev* device);
    // Puts `device` in place of a record of the same device; nothing when
    // there is none.
    void Replace(KeldDev* device);
    const QList<KeldDev*>& Devices() const { return devices_; }

    void Read(IXmlRead& store) override;
    void Write(IXmlWrite& store) const override;

private:
    // The index of this very record, or of a record of the same device.
    int IndexOf(KeldDev* device, bool& same_record) const;
    void ReplaceAt(int index, KeldDev* device);
    void Clear();

    QList<KeldDev*> devices_;  // one reference each
};
