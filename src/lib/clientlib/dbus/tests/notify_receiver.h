// A receiver of the station client's ConnectNotify that counts the signals.
#pragma once

#include <QObject>

class NotifyReceiver : public QObject {
    Q_OBJECT
public:
    int count = 0;
public Q_SLOTS:
    void NotifySlot() { ++count; }
};
