/* What the session input drivers do alike with the X server: the session
 * option, the input thread's descriptor set and the end of a device. */
#ifndef HVXINPUT_DEVICE_H
#define HVXINPUT_DEVICE_H

#include <xorg-server.h>

#include <os.h>
#include <xf86Xinput.h>

#include <stdbool.h>

#include "hvxhid.h"
#include "hvxinput_session.h"

/* Reads the "HalvermootSession" option into `session`
 * (HVXINPUT_SESSION_SIZE bytes); logs and returns false when it is missing
 * or not a station number. */
bool hvxinput_session_option(InputInfoPtr info, char* session);

typedef bool (*HvxinputCreateEndpoint)(const char* id, HvxhidEndpoint* endpoint, char* error);

/* Makes the session's read endpoint anew (closing one of an earlier
 * device); on failure frees the private record, fills `error` and returns
 * false. */
bool hvxinput_make_endpoint(InputInfoPtr info, HvxinputCreateEndpoint create, const char* session,
                            HvxhidEndpoint* endpoint, char* error);

/* DEVICE_ON: the descriptor into the input thread's set, or, given
 * `main_loop_reader`, watched by the server's main loop, which calls it with
 * `info`; DEVICE_OFF leaves it there, so it is added once. */
void hvxinput_device_on(DeviceIntPtr device, InputInfoPtr info, int descriptor, NotifyFdProcPtr main_loop_reader,
                        bool* registered);

/* DEVICE_CLOSE: out of the set DEVICE_ON put it in (`main_loop` when that
 * was the main loop's) before the device can be freed. */
void hvxinput_device_close(DeviceIntPtr device, InputInfoPtr info, bool main_loop, bool* registered);

/* UnInit: frees the private record and deletes the device. */
void hvxinput_uninit(InputInfoPtr info, int flags);

#endif
