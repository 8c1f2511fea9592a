// Tells selected network access devices to update their firmware: the
// latest image, which each device fetches itself, or a given file from a
// given host. Only the firmware command goes to each device, through a
// Sender; the image never passes through the console.
#pragma once

#include "console/commands/firmware_file_selector.h"
#include "console/commands/sender_job.h"

#include <QDialog>
#include <QList>

#include "ui_p_series_firmware_updater.h"

class KeldDev;

struct FirmwareCommand {
    int command = 0;  // 7 latest, 8 from a host
    SenderBytes payload{kKeldCommandPayloadSize};
};

// The 256-byte payload: "Latest" for command 7; else host, user, password
// and file, each at most 63 Latin-1 characters ('?' for others) and a zero
// in its 64-byte field. Host, user and file are trimmed, the password is
// kept as typed.
FirmwareCommand BuildFirmwareCommand(bool latest, const QString& host, const QString& user, const QString& password,
                                     const QString& file);

// The console host's name: gethostname into a terminated buffer.
QString ConsoleHostName();

class PSeriesFirmwareUpdater : public QDialog {
    Q_OBJECT

public:
    // The records stay the caller's and must outlive the dialog.
    PSeriesFirmwareUpdater(QWidget* parent, const QList<KeldDev*>& devices,
                           const QString& boot_folder = kFirmwareBootFolder);
    ~PSeriesFirmwareUpdater() override;
    PSeriesFirmwareUpdater(const PSeriesFirmwareUpdater&) = delete;
    PSeriesFirmwareUpdater& operator=(const PSeriesFirmwareUpdater&) = delete;

    int ModelCode() const { return model_code_; }

    Ui::PSeriesFirmwareUpdaterDlg ui;

public slots:
    void OnLatestFirmware();
    void OnSelectedFirmware();
    void OnSelectFile();
    void OnAccept();

private:
    QList<KeldDev*> devices_;
    int model_code_ = -1;
    QString boot_folder_;
};
