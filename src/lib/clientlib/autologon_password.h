// Passwords of the console's automatic log-on profiles, as the device link
// asks for them.
#pragma once

// Copies the password of the first qualifying profile of the device, zero
// terminated, into `password` (which holds `size` bytes) and answers true.
// A profile index of -1 tries the device's profiles 0, 1 and 2 in turn.
// False leaves `password` unchanged.
bool get_autologon_password(unsigned int device_number, const char* userName, unsigned int size, char* password,
                            int profile_index);
