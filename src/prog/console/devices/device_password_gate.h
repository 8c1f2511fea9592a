// The console's gate in front of a password-protected device: the setup
// password typed must be the one the device's last information reply gave.
// A convenience, not a protection: the device reports that password to
// anyone on the network who asks.
#pragma once

class KeldDev;
class QWidget;

// True when the device is not protected or its password was typed; a wrong
// one is told in a warning over `warning_parent`. The typed text and the
// copy of the device's password are wiped.
bool DevicePasswordGiven(QWidget* parent, KeldDev& device, QWidget* warning_parent);
