// The automatic log-on, start program and initial keyboard state of one
// PCI-card station. Only log-on and the start program can be changed; the
// keyboard, rotation and monitor-off groups are shown read-only.
#pragma once

#include <QDialog>
#include <QString>

#include "ui_q_series_station_settings.h"

class IHvStationApi;

class QSeriesStationSettings : public QDialog {
    Q_OBJECT

public:
    // `station_api` must outlive the dialog.
    QSeriesStationSettings(QWidget* parent, IHvStationApi* station_api);
    ~QSeriesStationSettings() override;

    void Fill(int station);
    Ui::QSeriesStationSettings& Form() { return ui_; }

public slots:
    void ToggleAutologin(int state);
    void UserNameEdited(const QString& text);
    void ToggleMonitorOffNever(int state);
    void SliderMonitorOffMinutesChanged(int minutes);
    void FocusChanged(QWidget* old, QWidget* now);
    void ToggleStartProgramAtLogon(int state);
    void ButtonSelectProgramClicked();
    void ButtonOkClicked();

    // However the dialog ends, the typed password does not outlive it.
    void done(int result) override;

private:
    // Empties the password field once, so a new password must be typed.
    void ClearPasswordOnce();
    // The names of the settings whose set operation failed.
    QStringList ApplyChanges(const QString& user, const QString& program);

    Ui::QSeriesStationSettings ui_;
    IHvStationApi* station_api_;
    int station_ = -1;
    bool logon_changed_ = false;
    bool password_cleared_ = false;
    bool num_lock_ = false;
    bool caps_lock_ = false;
    bool scroll_lock_ = false;
    bool monitor_off_changed_ = false;
    QString program_;
    int rotation_ = 0;
};
