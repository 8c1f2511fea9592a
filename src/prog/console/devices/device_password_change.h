// Setting or removing the setup password of the devices selected on a
// device list page: one set-information request per device, each sent by
// its own modal Sender.
#pragma once

#include "clientlib/keld_requests.h"
#include "console/dialogs/set_password_dlg.h"

#include <QList>

#include <cstdint>
#include <functional>

class KeldDev;
class QWidget;

// The fields of the request for a device of `model_code`: the protection
// state with the password, except that switching the password off on a
// P610 or Z610 sends the state alone.
KeldSetInfoFields PasswordChangeFields(std::uint32_t model_code, bool enable, const SetupPasswordBlock& password);

// Asks for the new state and password (and, to switch it off, whether to go
// on), then sends the change to each device not already in that state.
// `changed` runs for each device that took the change; a device that did
// not is marked not live.
void ChangeDevicePasswords(QWidget* page, const QList<KeldDev*>& devices, const std::function<void(KeldDev*)>& changed);
