// The automatic log-on, start program and initial keyboard state of one
// PCI-card station. Until the dialog is built, one that records what it is
// asked and shows nothing.
#pragma once

#include <QDialog>

#include "console/standin_record.h"

class IHvStationApi;

class QSeriesStationSettings : public QDialog {
    Q_OBJECT

public:
    QSeriesStationSettings(QWidget* parent, IHvStationApi* station_api)
        : QDialog(parent), station_api_(station_api) {}

    void Fill(int station) { record.Call(QString("Fill %1").arg(station)); }
    int exec() override {
        record.Call("exec");
        return Rejected;
    }

    StandinRecord record;

private:
    IHvStationApi* station_api_;
};
