/*
 * Loads and saves a device group as its name, its description and one repeated "Serial" entry per
 * member, in list order.
 */
#include "console/core/device_group.h"

void DeviceGroup::Read(IXmlRead& store) {
    Name = store.ReadText("Name");
    Description = store.ReadText("Description");
    // Reading into a group already in use replaces its members instead of adding to them.
    members.clear();
    int serial = 0;
    for (int index = 0; store.ReadIntAt("Serial", index, serial); ++index) members.append(static_cast<uint>(serial));
}

void DeviceGroup::Write(IXmlWrite& store) const {
    store.WriteText("Name", Name);
    store.WriteText("Description", Description);
    for (const uint serial : members) store.WriteInt("Serial", static_cast<int>(serial));
}
