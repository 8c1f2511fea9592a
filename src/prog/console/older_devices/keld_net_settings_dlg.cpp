/*
 * Fills the address form from the device's info reply and, on OK, checks the typed text before it
 * reaches the values the getters return. The constructor reads the reply once; after that the form
 * works on its own, with the check box switching the static group. OnAccept either warns and
 * leaves the dialog open, or stores the choice and closes it.
 */
#include "console/older_devices/keld_net_settings_dlg.h"

#include "byteorder/little_endian.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_text.h"
#include "console/core/console_prompt.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>

#include <netinet/in.h>

#include <optional>

namespace {

// The masked text less its blanks, read as four decimal octets.
std::optional<std::uint32_t> TypedAddress(const QLineEdit* edit) {
    // Blanks may stand inside an octet's place, so "10 .0.0.9" has to be read as 10.0.0.9.
    QString text = edit->text();
    text.remove(' ');
    return parse_ipv4(text);
}

}  // namespace

KeldNetSettingsDlg::KeldNetSettingsDlg(QWidget* parent, KeldDev* device) : QDialog(parent) {
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    if (!device) return;
    device->AddRef();
    const auto info = device->GetInfo();
    device->Release();
    dynamic_ = byteorder::load_le32(info.data() + offsetof(KeldInfoReply, address_mode)) != 0;
    static_address_ = byteorder::load_le32(info.data() + offsetof(KeldInfoReply, static_address));
    gateway_address_ = byteorder::load_le32(info.data() + offsetof(KeldInfoReply, gateway_address));
    // Set before the connect below, so the slot does not run for it and the group has to be
    // switched here as well.
    ui.checkBoxDynamicAddress->setChecked(dynamic_);
    ui.groupBoxStaticAddress->setEnabled(!dynamic_);
    ui.lineEditDeviceIpAddress->setText(format_ipv4(static_address_));
    ui.lineEditGatewayIpAddress->setText(format_ipv4(gateway_address_));
    connect(ui.checkBoxDynamicAddress, &QCheckBox::stateChanged, this, &KeldNetSettingsDlg::OnCheckBoxDynamicAddress);
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &KeldNetSettingsDlg::OnAccept);
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void KeldNetSettingsDlg::OnCheckBoxDynamicAddress(int state) {
    ui.groupBoxStaticAddress->setEnabled(state != Qt::Checked);
}

void KeldNetSettingsDlg::OnAccept() {
    const bool dynamic = ui.checkBoxDynamicAddress->isChecked();
    // In automatic mode the typed text is ignored and the loaded addresses stay as they were.
    if (!dynamic) {
        // 255.255.255.255 is no device's address or gateway.
        const auto address = TypedAddress(ui.lineEditDeviceIpAddress);
        if (!address || *address == INADDR_NONE) {
            ui.lineEditDeviceIpAddress->setFocus();
            ConsoleBox::Warning(this, tr("Invalid device IP address."));
            return;
        }
        const auto gateway = TypedAddress(ui.lineEditGatewayIpAddress);
        if (!gateway || *gateway == INADDR_NONE) {
            ui.lineEditGatewayIpAddress->setFocus();
            ConsoleBox::Warning(this, tr("Invalid default gateway IP address."));
            return;
        }
        // Stored once both have passed, so a bad gateway leaves the old address in place too.
        static_address_ = *address;
        gateway_address_ = *gateway;
    }
    dynamic_ = dynamic;
    accept();
}
