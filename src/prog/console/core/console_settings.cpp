/*
 * Moves the console settings between memory and the XML store, and manages the two lists of device
 * groups. Read takes the fields by element name, deciphers the admin password, rebuilds both lists
 * and then corrects values out of range; Write puts the fields out under the same names, so a name
 * changed on one side must change on the other. The P-series and Z-series methods are thin
 * wrappers over the same list helpers, which own the groups by raw pointer. Reading, removing or
 * clearing therefore ends the life of groups that callers may still point to.
 */
#include "console/core/console_settings.h"

#include "clientlib/qt/stored_field_cipher.h"
#include "sys/wiped_buffer.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::size_t kAdminBytes = 32;
// Sixteen UTF-16 units of two bytes each fill the 32 bytes exactly; the two constants must change
// together.
constexpr int kAdminUnits = 16;

const QRegularExpression& Ipv4Pattern() {
    static const QString octet = "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)";
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(octet + "\\." + octet + "\\." + octet + "\\." + octet));
    return pattern;
}

void CorrectAddress(QString& address) {
    if (!Ipv4Pattern().match(address).hasMatch()) address.clear();
}

// The ends 4 and 30 are kept; 3, 31 or 0 become 24.
void CorrectNetmask(std::int32_t& netmask) {
    if (netmask < 4 || netmask > 30) netmask = 24;
}

// Compares names exactly, case included, and gives the first match. The group still belongs to the
// list.
DeviceGroup* FindIn(const QList<DeviceGroup*>& groups, const QString& name) {
    for (DeviceGroup* group : groups)
        if (group->Name == name) return group;
    return nullptr;
}

void NamesOf(const QList<DeviceGroup*>& groups, QStringList& names) {
    names.clear();
    for (const DeviceGroup* group : groups) names.append(group->Name);
}

void RemoveFrom(QList<DeviceGroup*>& groups, const QString& name) {
    for (int index = 0; index < groups.size(); ++index) {
        if (groups[index]->Name == name) {
            // takeAt shifts the later entries down, so the loop must not go on with this index.
            // Only the first group of that name goes.
            delete groups.takeAt(index);
            return;
        }
    }
}

void ClearAll(QList<DeviceGroup*>& groups) {
    // qDeleteAll frees the groups but leaves their pointers in the list, so the clear has to
    // follow.
    qDeleteAll(groups);
    groups.clear();
}

// Replaces the list with the elements found under the tag, asking for index 0, 1, 2 and so on
// until one is refused. With three elements, the group made for index 3 is the one deleted unused.
void ReadGroups(IXmlRead& store, const QString& tag, QList<DeviceGroup*>& groups) {
    ClearAll(groups);
    for (int index = 0;; ++index) {
        auto* group = new DeviceGroup;
        if (!store.ReadChildAt(tag, index, *group)) {
            delete group;
            return;
        }
        groups.append(group);
    }
}

void WriteGroups(IXmlWrite& store, const QString& tag, const QList<DeviceGroup*>& groups) {
    for (const DeviceGroup* group : groups) store.WriteChild(tag, *group);
}

void WipeArray(QByteArray& bytes) {
    // Wiping has to come before clear, which gives up the memory. The test skips an array with no
    // bytes to wipe.
    if (!bytes.isEmpty()) wipe_bytes(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

}  // namespace

HvConsoleSettings::~HvConsoleSettings() {
    ClearDeviceGroups();
    ClearZSeriesDeviceGroups();
}

void HvConsoleSettings::Read(IXmlRead& store) {
    HideUsbControllers = store.ReadBool("HideUsbControllers");
    HideUnconnectedPorts = store.ReadBool("HideUnconnectedPorts");
    SearchMethod = store.ReadInt("SearchMethod");
    // The tables let one loop reach the separately named fields: index 0 fills FirstIpAddress1 and
    // Netmask1, index 4 the fifth pair.
    QString* addresses[] = {&FirstIpAddress1, &FirstIpAddress2, &FirstIpAddress3, &FirstIpAddress4, &FirstIpAddress5};
    std::int32_t* netmasks[] = {&Netmask1, &Netmask2, &Netmask3, &Netmask4, &Netmask5};
    for (int index = 0; index < 5; ++index) {
        *addresses[index] = store.ReadText(QString("FirstIpAddress%1").arg(index + 1));
        *netmasks[index] = store.ReadInt(QString("Netmask%1").arg(index + 1));
    }
    store.ReadBytes("MainWindowGeometry", MainWindowGeometry);
    store.ReadBytes("PSeriesDeviceListColumns", PSeriesDeviceListColumns);
    store.ReadBytes("ZSeriesDeviceListColumns", ZSeriesDeviceListColumns);
    AutoRefreshClientDeviceLists = store.ReadBool("AutoRefreshClientDeviceLists");
    ReadAdmin(store);
    ReadGroups(store, "DeviceGroup", deviceGroups);
    ReadGroups(store, "ZSeriesDeviceGroup", zSeriesDeviceGroups);

    // Correction runs after all reading, so it covers whatever the store gave back: a search
    // method outside 1 to 3 becomes 1, and an address that does not match becomes empty.
    if (SearchMethod < 1 || SearchMethod > 3) SearchMethod = 1;
    for (QString* address : addresses) CorrectAddress(*address);
    for (std::int32_t* netmask : netmasks) CorrectNetmask(*netmask);
}

void HvConsoleSettings::ReadAdmin(IXmlRead& store) {
    Admin.clear();
    QByteArray stored;
    store.ReadBytes("Admin", stored);
    // Without a stored value there is nothing to decipher: deciphering the
    // zeros would give a password nobody knows.
    if (stored.isEmpty()) return;
    std::array<std::uint8_t, kAdminBytes + 2> buffer{};
    // A shorter stored value leaves zeros behind it, and a longer one is cut at 32 bytes, so the
    // copy stays inside the buffer.
    std::memcpy(buffer.data(), stored.constData(), std::min<std::size_t>(stored.size(), kAdminBytes));
    WipeArray(stored);
    // Deciphers in place. On failure Admin stays empty, as cleared at the start.
    if (aes_decrypt_blob(buffer.data(), buffer.data(), kAdminBytes)) {
        for (int unit = 0; unit < kAdminUnits; ++unit) {
            // The low byte comes first: 0x41, 0x00 gives 0x0041, the letter A. WriteAdmin must
            // keep the same order.
            const auto code = static_cast<char16_t>(buffer[2 * unit] | (buffer[2 * unit + 1] << 8));
            // A zero unit ends a short password; one of 16 units has no terminator and ends with
            // the loop.
            if (code == 0) break;
            Admin.append(QChar(code));
        }
    }
    wipe_bytes(buffer.data(), buffer.size());
}

void HvConsoleSettings::Write(IXmlWrite& store) const {
    store.WriteBool("HideUsbControllers", HideUsbControllers);
    store.WriteBool("HideUnconnectedPorts", HideUnconnectedPorts);
    store.WriteInt("SearchMethod", SearchMethod);
    const QString* addresses[] = {&FirstIpAddress1, &FirstIpAddress2, &FirstIpAddress3, &FirstIpAddress4,
                                  &FirstIpAddress5};
    const std::int32_t netmasks[] = {Netmask1, Netmask2, Netmask3, Netmask4, Netmask5};
    for (int index = 0; index < 5; ++index)
        store.WriteText(QString("FirstIpAddress%1").arg(index + 1), *addresses[index]);
    for (int index = 0; index < 5; ++index) store.WriteInt(QString("Netmask%1").arg(index + 1), netmasks[index]);
    store.WriteBytes("MainWindowGeometry", MainWindowGeometry);
    store.WriteBytes("PSeriesDeviceListColumns", PSeriesDeviceListColumns);
    store.WriteBytes("ZSeriesDeviceListColumns", ZSeriesDeviceListColumns);
    store.WriteBool("AutoRefreshClientDeviceLists", AutoRefreshClientDeviceLists);
    WriteAdmin(store);
    WriteGroups(store, "DeviceGroup", deviceGroups);
    WriteGroups(store, "ZSeriesDeviceGroup", zSeriesDeviceGroups);
}

void HvConsoleSettings::WriteAdmin(IXmlWrite& store) const {
    // A password over 16 units is not stored at all, rather than cut to a different one.
    if (Admin.size() > kAdminUnits) return;
    // The zeros mark the end of a short password. An empty one is still enciphered and written as
    // 32 zero bytes, and reads back as empty.
    std::array<std::uint8_t, kAdminBytes> buffer{};
    for (int unit = 0; unit < Admin.size(); ++unit) {
        const char16_t code = Admin[unit].unicode();
        // For example, 0x20AC is stored as 0xAC, then 0x20.
        buffer[2 * unit] = static_cast<std::uint8_t>(code & 0xFF);
        buffer[2 * unit + 1] = static_cast<std::uint8_t>(code >> 8);
    }
    // Never the password in the clear: no element when the cipher fails.
    if (aes_encrypt_blob(buffer.data(), buffer.data(), kAdminBytes))
        store.WriteBuffer("Admin", buffer.data(), buffer.size());
    // The buffer holds the password in the clear when the cipher fails, so it is wiped on both
    // paths.
    wipe_bytes(buffer.data(), buffer.size());
}

DeviceGroup* HvConsoleSettings::FindDeviceGroup(const QString& name) const { return FindIn(deviceGroups, name); }
DeviceGroup* HvConsoleSettings::FindZSeriesDeviceGroup(const QString& name) const {
    return FindIn(zSeriesDeviceGroups, name);
}
void HvConsoleSettings::GetDeviceGroupNames(QStringList& names) const { NamesOf(deviceGroups, names); }
void HvConsoleSettings::GetZSeriesDeviceGroupNames(QStringList& names) const { NamesOf(zSeriesDeviceGroups, names); }
void HvConsoleSettings::RemoveDeviceGroup(const QString& name) { RemoveFrom(deviceGroups, name); }
void HvConsoleSettings::RemoveZSeriesDeviceGroup(const QString& name) { RemoveFrom(zSeriesDeviceGroups, name); }
void HvConsoleSettings::ClearDeviceGroups() { ClearAll(deviceGroups); }
void HvConsoleSettings::ClearZSeriesDeviceGroups() { ClearAll(zSeriesDeviceGroups); }
