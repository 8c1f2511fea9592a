// Passwords of the console's automatic log-on profiles ("AutoLogons.xml" in
// the data folder), as the device link and the device queries ask for them.
// Defined in the Qt part of the library (qt/autologon_lookup.cpp).
#pragma once

// Copies the password of the first qualifying profile of the device with
// serial number `device_number`, zero terminated, into `password` (which
// holds `size` bytes) and answers true. A profile qualifies when it is
// enabled, its automatic log-on is on, its user name equals `userName`
// exactly and its password fits. A profile index of -1 tries the device's
// profiles 0, 1 and 2 in turn. False leaves `password` unchanged. Shares
// nothing between calls: any process or thread may call it.
bool get_autologon_password(unsigned int device_number, const char* userName, unsigned int size, char* password,
                            int profile_index);
