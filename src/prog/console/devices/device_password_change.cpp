/*
 * Switches the password protection of the selected devices on or off with one dialog for all of
 * them. Devices already in the wanted state are skipped; each other one gets its own request, and
 * its record is updated only after the send succeeded. Buffers that carry the password are wiped
 * once they have served.
 */
#include "console/devices/device_password_change.h"

#include "byteorder/little_endian.h"
#include "clientlib/qt/device_record.h"
#include "console/commands/sender.h"
#include "console/core/console_prompt.h"
#include "console/core/password_wipe.h"
#include "console/core/request_sequence.h"
#include "sys/wiped_buffer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>

#include <cstddef>
#include <memory>
#include <optional>

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("DeviceListView", text); }

// The field is inverted: a `protection_off` of 0 means the device is protected.
bool IsProtected(const KeldDev& device) {
    const auto info = device.GetInfo();
    return byteorder::load_le32(info.data() + offsetof(KeldInfoReply, protection_off)) == 0;
}

// Whether the device already is as wanted. Compared without keeping a copy
// of the entry, so the dialog can wipe it.
bool AlreadyAsWanted(const KeldDev& device, bool enable, const QString& password) {
    // A device whose protection differs always needs a change. If both are off the password does
    // not matter; if both are on, only an equal password lets the device be skipped.
    if (IsProtected(device) != enable) return false;
    if (!enable) return true;
    QString current = device.GetPassword();
    const bool same = current == password;
    WipeOwnedText(current);
    return same;
}

bool SendChange(QWidget* page, KeldDev& device, const KeldSetInfoFields& fields) {
    std::optional<KeldDatagram> request =
        keld_build_set_info(static_cast<std::uint16_t>(NextRequestSequence()), device.GetIdentity(), fields);
    if (!request) return false;
    auto sender = std::make_unique<Sender>(page);
    sockaddr_in address{};
    SenderJob* job = sender->AddDevice(device.GetAddress(address) ? &address : nullptr, true);
    const bool queued = job->AddRequest(*request);
    // The request may contain the password, so its bytes are wiped whether or not it was queued.
    wipe_bytes(request->data(), request->size());
    sender->resetAfterJob = true;
    return queued && sender->Execute();
}

}  // namespace

KeldSetInfoFields PasswordChangeFields(std::uint32_t model_code, bool enable, const SetupPasswordBlock& password) {
    KeldSetInfoFields fields;
    fields.protection_off = enable ? 0 : 1;
    // Switching protection off on a P610 or Z610 sends the state alone; other models also get the
    // password block. Switching it on always sends both.
    const bool state_alone = !enable && (model_code == kKeldModelP610 || model_code == kKeldModelZ610);
    fields.field_mask = state_alone ? kKeldSetProtection : kKeldSetProtection | kKeldSetPassword;
    if (!state_alone) fields.setup_password = password;
    return fields;
}

void ChangeDevicePasswords(QWidget* page, const QList<KeldDev*>& devices,
                           const std::function<void(KeldDev*)>& changed) {
    auto dialog = std::make_unique<SetPasswordDlg>(page, nullptr, false);
    if (dialog->exec() != QDialog::Accepted) return;
    const bool enable = dialog->ui.checkBoxEnablePassword->isChecked();
    if (!enable && ConsoleBox::Question(page,
                                        Tr("This will disable password for all selected devices. Do you want to "
                                           "proceed?"),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;

    for (KeldDev* device : devices) {
        if (!device || AlreadyAsWanted(*device, enable, dialog->ui.lineEditPassword1->text())) continue;
        KeldSetInfoFields fields = PasswordChangeFields(device->GetModelCode(), enable, dialog->GetSetupPassword());
        const bool sent = SendChange(page, *device, fields);
        // Wiped before the result is looked at, so the failure path is covered too.
        wipe_bytes(fields.setup_password.data(), fields.setup_password.size());
        if (!sent) {
            // A failed device is marked as not live and the loop goes on with the next; `changed`
            // is not called for it.
            device->SetLive(false);
            continue;
        }
        // Opposite in sense to `protection_off`: enabling sends 0 to the device but passes 1 to
        // the record.
        const std::uint32_t protect = enable ? 1 : 0;
        device->SetPasswordSettings(&protect, dialog->GetSetupPassword().data(), nullptr);
        if (changed) changed(device);
    }
}
