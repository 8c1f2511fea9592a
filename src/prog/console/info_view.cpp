/*
 * Turns each request into a text for the record and hands custom events to it as well.
 */
#include "console/info_view.h"

InfoView::InfoView() : ListView(nullptr) {}

void InfoView::FillVersionInfo() { record.Call("FillVersionInfo"); }

void InfoView::RefreshStationInfo(std::uint32_t station_id) {
    record.Call(QString("RefreshStationInfo %1").arg(station_id));
}

void InfoView::customEvent(QEvent* event) { record.Event(event); }
