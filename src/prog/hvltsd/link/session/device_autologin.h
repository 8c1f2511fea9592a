// Automatic log-in of a network device's session: the password stored in the
// console's autologon profiles, and the station's run-time autologin file
// written from what the device sent.
#pragma once

#include <string>

#include "config/autologin.h"
#include "link/session/autologin_failures.h"
#include "linkwire/client_descriptor.h"

// Replaces the descriptor's password with the one of the device's autologon
// profile for its user, when there is one; else leaves it unchanged.
void ApplyAutologinProfile(linkwire::ClientDescriptor& descriptor);

// The device's credentials as Latin-1 text; a name or password that does not
// convert whole is empty. The password is wiped when the object goes.
struct DeviceCredentials {
    std::string user;
    std::string password;
    ~DeviceCredentials();
};
DeviceCredentials ReadDeviceCredentials(const linkwire::ClientDescriptor& descriptor);

// No automatic log-in unless the device sent a user with a password that the
// host accepts; a user without a password is only preselected. With a
// throttle, the check first waits the delay that the earlier failures of the
// station or of the peer `address` earned (none when the link is stopped
// meanwhile) and its result is counted. Wipes the password in `credentials`.
void DecideAutologin(const char* station_name, DeviceCredentials& credentials, const AutologinPaths& paths = {},
                     AutologinThrottle* throttle = nullptr, uint32_t address = 0);

// Wipes the descriptor's user name and password.
void WipeDescriptorCredentials(linkwire::ClientDescriptor& descriptor);
