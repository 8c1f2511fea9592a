// The overview dialog of an older P-series device (P410, P420): what the
// console knows of it, grouped into pages, with its connection, network and
// setup-password actions. Opened for a stored profile it shows only the
// profile's connections (profile mode).
#pragma once

#include <QDialog>
#include <QList>

#include "ui_keld_info.h"

struct KeldSetInfoFields;
class KeldDev;
class IProfileStore;
class ViewItemDelegate;

// Page ids of the overview.
enum KeldInfoPage : int {
    kPageDeviceInformation = 10,
    kPageFirmware = 11,
    kPageNetworkSettings = 12,
    kPagePasswordSettings = 13,
    kPageProfileInformation = 14,
    kPageConnection = 15,
};

class KeldInfo : public QDialog {
    Q_OBJECT

public:
    // Takes a reference on `device` (may be null: an empty overview).
    // `profile_view` set: profile mode, `device` is a stored profile.
    KeldInfo(QWidget* parent, KeldDev* device, IProfileStore* profile_view);
    ~KeldInfo() override;
    KeldInfo(const KeldInfo&) = delete;
    KeldInfo& operator=(const KeldInfo&) = delete;

    static QString PageTitle(int page);
    // Rebuilds the overview and tells the parent (event 1123).
    void Refresh();

    KeldDev* Device() const { return device_; }

    Ui::KeldDlg ui;

public slots:
    void OnConnectionSettings();
    void OnNetworkSettings();
    void OnSetupPassword();

protected:
    void customEvent(QEvent* event) override;

private:
    void FillPages();
    void AddGroupRow(const QString& title);
    void AddValueRow(int row_id, const QString& title);
    // One set-info request through a Sender; true when the device took it.
    bool SendSetInfo(const KeldSetInfoFields& fields);

    KeldDev* device_ = nullptr;
    IProfileStore* profile_view_ = nullptr;
    ViewItemDelegate* delegate_ = nullptr;
    QList<int> pages_;
};
