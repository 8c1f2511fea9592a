// The device name, connections and auto-connect choice of an older P-series
// device or of a stored profile (profile mode). In device mode accepted
// changes go to the device and, once it took them, into the record and the
// stored automatic log-ons ("AutoLogons.xml"); in profile mode into the
// stored profile and "Profiles.xml".
#pragma once

#include "clientlib/qt/connection_profile.h"

#include <QDialog>

#include <array>
#include <memory>
#include <vector>

#include "ui_keld_con_settings_dlg.h"

class KeldDev;
class IProfileStore;
class QListWidgetItem;

class KeldConSettingsDlg : public QDialog {
    Q_OBJECT

public:
    // Takes a reference on `device` for its life (may be null: an empty
    // dialog). `profile_view` set: profile mode.
    KeldConSettingsDlg(QWidget* parent, KeldDev* device, IProfileStore* profile_view);
    ~KeldConSettingsDlg() override;
    KeldConSettingsDlg(const KeldConSettingsDlg&) = delete;
    KeldConSettingsDlg& operator=(const KeldConSettingsDlg&) = delete;

    // Sends the edited state through a Sender; true when the device took
    // every request. Then the record is committed and its entry in
    // "AutoLogons.xml" stored.
    bool ApplyToDevice();
    // The edited state becomes the loaded one and goes into the record; the
    // parent is told (event 1123).
    void Commit();

    Ui::KeldConSettingsDlg ui;

public slots:
    void OnButtonEditClicked();
    void OnButtonControlClicked();
    void OnItemChanged(QListWidgetItem* item);
    void OnCurrentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);
    void OnItemDoubleClicked(QListWidgetItem* item);
    void OnAccept();

protected:
    void customEvent(QEvent* event) override;

private:
    static constexpr int kMaxConnections = 8;
    using Connections = std::vector<std::unique_ptr<KeldProfile>>;

    void UpdateAutoConnect(QListWidgetItem* row);
    void UpdateButtons(QListWidgetItem* row);
    void EditConnection(QListWidgetItem* row);
    bool Changed() const;
    // Stores the record in "AutoLogons.xml" unless the file holds what
    // cannot be read.
    void StoreAutoLogon();

    KeldDev* device_ = nullptr;
    IProfileStore* profile_view_ = nullptr;
    QString loaded_name_;
    QString edited_name_;
    int loaded_auto_connect_ = 0;
    int edited_auto_connect_ = 0;
    Connections loaded_;
    Connections working_;
    std::array<int, kMaxConnections> auto_connect_map_{};
};
