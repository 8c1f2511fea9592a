// The network settings of an older P-series device: automatic address, or
// a static address and default gateway. The dialog only returns the
// choice; the overview sends it.
#pragma once

#include <QDialog>

#include <cstdint>

#include "ui_keld_net_settings_dlg.h"

class KeldDev;

class KeldNetSettingsDlg : public QDialog {
    Q_OBJECT

public:
    // Loads the device's settings; `device` may be null (nothing loaded,
    // nothing connected) and is not kept.
    KeldNetSettingsDlg(QWidget* parent, KeldDev* device);

    bool DynamicAddress() const { return dynamic_; }
    // Both in network byte order.
    std::uint32_t StaticAddress() const { return static_address_; }
    std::uint32_t GatewayAddress() const { return gateway_address_; }

    Ui::KeldNetSettingsDlg ui;

public slots:
    void OnCheckBoxDynamicAddress(int state);
    void OnAccept();

private:
    bool dynamic_ = false;
    std::uint32_t static_address_ = 0;
    std::uint32_t gateway_address_ = 0;
};
