// Sets, changes or switches off a password: the console administrator
// password (stored in the console settings) or the setup password of
// devices, handed to the opener as the 16-byte block devices keep.
#pragma once

#include "clientlib/keld_records.h"

#include <QDialog>

#include <array>
#include <cstdint>

#include "ui_set_password_dlg.h"

class HvConsoleSettings;
class KeldDev;

// The console settings whose `Admin` the administrator form edits. The main
// window sets them once it has read them; null leaves the form unusable.
void SetAdminPasswordSettings(HvConsoleSettings* settings);

using SetupPasswordBlock = std::array<std::uint8_t, kKeldSetupPasswordSize>;

class SetPasswordDlg : public QDialog {
    Q_OBJECT

public:
    // `device` may be null and is not owned; with a device the dialog edits
    // that device's setup password whatever `admin` says.
    SetPasswordDlg(QWidget* parent, KeldDev* device, bool admin);
    ~SetPasswordDlg() override;
    SetPasswordDlg(const SetPasswordDlg&) = delete;
    SetPasswordDlg& operator=(const SetPasswordDlg&) = delete;

    // All zero until the device form was accepted.
    const SetupPasswordBlock& GetSetupPassword() const { return setup_password_; }

private slots:
    void OnCheckBoxEnablePassword(int state);
    void OnAccept();

private:
    bool EntriesValid();
    void FillSetupPassword(const QString& password);

    SetupPasswordBlock setup_password_{};

public:
    // The opener reads the check box and ui.lineEditPassword1 after exec().
    Ui::SetPasswordDlg ui;

private:
    KeldDev* device_ = nullptr;
    bool admin_ = false;
};
