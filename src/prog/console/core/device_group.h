// One named group of network access devices of one family, stored inside
// "HvConsole.xml".
#pragma once

#include "clientlib/qt/xml_storable.h"

#include <QList>
#include <QString>

class DeviceGroup final : public IXmlStorable {
public:
    // Each member is written as "Serial", the 32 bits as a signed decimal.
    void Read(IXmlRead& store) override;
    void Write(IXmlWrite& store) const override;

    QString Name;
    QString Description;
    QList<uint> members;  // serial numbers, in the group dialog's order
};
