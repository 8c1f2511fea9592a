// Picks the desktop resolution that all stations of one Q-series card
// share. The dialog only returns the choice; the opener applies it.
#pragma once

#include <QDialog>

#include <cstdint>

#include "ui_resolution_dlg.h"

// One row of the cards' video modes; the id is the station API's
// resolution index.
struct VideoModeRow {
    int id;
    const char* format;  // "%d x %d ..." with width and height
    int width;
    int height;
    int depth;
};

// The modes in their order, ended by a row with id kVideoModeEndId.
inline constexpr int kVideoModeEndId = 9;
extern const VideoModeRow kVideoModes[];

class ResolutionDlg : public QDialog, public Ui_ChgResolutionDlg {
    Q_OBJECT

public:
    // exec() gives 0 when cancelled or closed, else this plus the mode id.
    static constexpr int kApplyResultBase = 9;

    // `name` is an initial Latin-1 window title; FillModes replaces it.
    explicit ResolutionDlg(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    // `current_mode` is the card's current resolution index; `station_id`
    // that of the chosen station, ((card + 1) << 4) | (station + 1).
    void FillModes(int current_mode, std::uint32_t station_id);

public slots:
    virtual void apply();
    virtual void cancel();
    void ResChanged(int index);

private:
    std::uint32_t station_id_ = 0;
    int chosen_mode_ = 0;
};
