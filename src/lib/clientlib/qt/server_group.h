// One server group of a device: its name and its servers in device order.
#pragma once

#include "clientlib/qt/xml_storable.h"

#include <QString>
#include <QStringList>

class KeldSrvGroup final : public IXmlStorable {
public:
    KeldSrvGroup() = default;
    explicit KeldSrvGroup(const QString& name) : groupName(name) {}
    KeldSrvGroup(const KeldSrvGroup&) = default;
    KeldSrvGroup& operator=(const KeldSrvGroup&) = default;
    ~KeldSrvGroup() = default;

    void Read(IXmlRead& store) override;
    void Write(IXmlWrite& store) const override;

    bool operator==(const KeldSrvGroup& other) const {
        return groupName == other.groupName && serverNames == other.serverNames;
    }

    QString groupName;
    QStringList serverNames;
};
