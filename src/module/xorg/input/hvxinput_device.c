/*
 * Carries a session input device through its life with the X server, from reading its option to
 * deletion. The endpoint made for the session supplies the descriptor that device-on stores in
 * `info->fd` and has watched. The caller's `registered` flag outlives an off and on, so the next
 * on adds nothing twice and close removes just what was added.
 */
#include "hvxinput_device.h"

#include <xf86.h>

#include <stdlib.h>
#include <string.h>

bool hvxinput_session_option(InputInfoPtr info, char* session) {
    char* text = xf86SetStrOption(info->options, "HalvermootSession", NULL);
    const bool valid = hvxinput_valid_session(text);
    if (valid) {
        /* Fits without a length check here: valid text has at most 63 digits plus the terminator. */
        strcpy(session, text);
    } else {
        xf86Msg(X_ERROR, "%s: option HalvermootSession must be a station number, not \"%s\"\n", info->name,
                text ? text : "");
    }
    free(text);
    return valid;
}

bool hvxinput_make_endpoint(InputInfoPtr info, HvxinputCreateEndpoint create, const char* session,
                            HvxhidEndpoint* endpoint, char* error) {
    if (endpoint->descriptor >= 0) hvxhid_close_endpoint(endpoint);
    if (create(session, endpoint, error)) return true;
    free(info->private);
    info->private = NULL;
    return false;
}

void hvxinput_device_on(DeviceIntPtr device, InputInfoPtr info, int descriptor, NotifyFdProcPtr main_loop_reader,
                        bool* registered) {
    if (device->public.on) return;
    info->fd = descriptor;
    if (!*registered) {
        if (main_loop_reader)
            SetNotifyFd(info->fd, main_loop_reader, X_NOTIFY_READ, info);
        else
            xf86AddEnabledDevice(info);
    }
    *registered = true;
    device->public.on = TRUE;
}

void hvxinput_device_close(DeviceIntPtr device, InputInfoPtr info, bool main_loop, bool* registered) {
    if (*registered) {
        if (main_loop)
            RemoveNotifyFd(info->fd);
        else
            xf86RemoveEnabledDevice(info);
    }
    *registered = false;
    /* Cleared after the removal above, which still needs the descriptor. */
    info->fd = -1;
    device->public.on = FALSE;
}

void hvxinput_uninit(InputInfoPtr info, int flags) {
    free(info->private);
    /* xf86DeleteInput frees a private record it still finds. */
    info->private = NULL;
    xf86DeleteInput(info, flags);
}
