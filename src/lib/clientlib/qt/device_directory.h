// What a device record asks of the discovery that holds it when one answer
// speaks for several records: the records it holds.
#pragma once

#include <QList>

class KeldDev;

class IDeviceDirectory {
public:
    // Appends every record held, each with a reference the caller releases
    // (release_dev_list).
    virtual void GetDevices(QList<KeldDev*>& devices) = 0;

protected:
    ~IDeviceDirectory() = default;
};
