// The display resolution of one PCI card, set through one of its stations.
// Until the dialog is built, one that records what it is asked and shows
// nothing.
#pragma once

#include <QDialog>

#include "console/standin_record.h"

class IHvStationApi;

class QSeriesCardSettings : public QDialog {
    Q_OBJECT

public:
    QSeriesCardSettings(QWidget* parent, IHvStationApi* station_api)
        : QDialog(parent), station_api_(station_api) {}

    void FillModes(int station) { record.Call(QString("FillModes %1").arg(station)); }
    int exec() override {
        record.Call("exec");
        return Rejected;
    }

    StandinRecord record;

private:
    IHvStationApi* station_api_;
};
