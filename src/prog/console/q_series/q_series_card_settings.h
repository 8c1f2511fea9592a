// The display resolution of one PCI card, set through one of its stations.
// Every station of the card shares it; changing it restarts their sessions.
#pragma once

#include <QDialog>

#include <vector>

#include "records/station_records.h"

#include "ui_q_series_card_settings.h"

class IHvStationApi;

class QSeriesCardSettings : public QDialog {
    Q_OBJECT

public:
    // `station_api` must outlive the dialog.
    QSeriesCardSettings(QWidget* parent, IHvStationApi* station_api);

    // `station` is any station of the card, by which the card is addressed.
    void FillModes(int station);
    Ui::QSeriesCardSettings& Form() { return ui_; }

public slots:
    void ButtonOkClicked();

private:
    Ui::QSeriesCardSettings ui_;
    IHvStationApi* station_api_;
    int station_ = -1;
    int initial_index_ = -1;
    std::vector<DisplayMode> modes_;
};
