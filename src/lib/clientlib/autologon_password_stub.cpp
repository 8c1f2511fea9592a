// Until the profile store of the console is read here, no device has a
// stored password: the link then asks the user at the device.
#include "clientlib/autologon_password.h"

bool get_autologon_password(unsigned int /*device_number*/, const char* /*userName*/, unsigned int /*size*/,
                            char* /*password*/, int /*profile_index*/) {
    return false;
}
