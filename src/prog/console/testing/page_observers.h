// What the main window did to its pages, seen from outside them: the console
// events a page received, whether a device list's header was drawn, and the
// sessions page's reads of the daemon's session list.
#pragma once

#include "console/devices/device_list_view.h"
#include "station_client.h"

#include <QEvent>
#include <QLabel>
#include <QList>
#include <QObject>

// The console events (1000 + code) delivered to one page, in order.
class ReceivedEvents : public QObject {
public:
    explicit ReceivedEvents(QObject* page) { page->installEventFilter(this); }

    int Count(int type) const { return static_cast<int>(types.count(type)); }

    QList<int> types;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() >= QEvent::User) types << static_cast<int>(event->type());
        return false;
    }
};

// A device list's search start or header update names the search method in
// its header.
inline bool HeaderDrawn(const DeviceListView& list) { return !list.HeaderLabel()->text().isEmpty(); }

// Answers the sessions page's list reads from `real` and counts them.
class CountedSessionList : public HvStationClient {
public:
    explicit CountedSessionList(HvStationClient& real) : real_(real) {}

    ApiResult GetSessionList(ByteBuffer* list, uint32_t* count) override {
        ++reads;
        return real_.GetSessionList(list, count);
    }
    ApiResult GetTerminalInformation(uint32_t* station, TerminalInformationRecord* record) override {
        return real_.GetTerminalInformation(station, record);
    }
    ApiResult GetStationInformation(uint32_t* station, uint8_t* info) override {
        return real_.GetStationInformation(station, info);
    }

    int reads = 0;

private:
    HvStationClient& real_;
};
