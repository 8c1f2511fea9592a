// The settings of one connection of an older P-series device or stored
// profile: name, log-on, server, desktop or program, video mode. The
// dialog edits its own copy; the opener reads it back after OK.
#pragma once

#include "clientlib/qt/connection_profile.h"

#include <QDialog>

#include "ui_keld_con_details_dlg.h"

class KeldConDetailsDlg : public QDialog {
    Q_OBJECT

public:
    explicit KeldConDetailsDlg(QWidget* parent);
    ~KeldConDetailsDlg() override;
    KeldConDetailsDlg(const KeldConDetailsDlg&) = delete;
    KeldConDetailsDlg& operator=(const KeldConDetailsDlg&) = delete;

    void SetProfile(const KeldProfile& connection);
    // The edited connection, complete after an accepted run.
    const KeldProfile& Profile() const { return profile_; }

    Ui::KeldConDetailsDlg ui;

public slots:
    void OnEnableAutologonModeClicked();
    void OnRadioButtonDesktopClicked();
    void OnRadioButtonStartProgram();
    void OnStartProgramBrowse();
    void OnAccept();

private:
    void EnableProgramFields(bool enable);

    KeldProfile profile_;
    bool auto_detect_ = false;
};
