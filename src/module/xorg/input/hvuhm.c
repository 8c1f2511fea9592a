/* hvuhm: X.Org input driver that feeds a terminal session's X server with the
 * access device's pointer (mouse endpoint of the session): absolute position,
 * three buttons and the wheel.
 *
 * The 21.1 server calls read_input on its input thread: only that thread
 * touches the decoder state and the read error text. */
#include <xorg-server.h>

#include <exevents.h>
#include <inputstr.h>
#include <xf86.h>
#include <xf86Module.h>
#include <xf86Xinput.h>
#include <xserver-properties.h>

#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

#include "hvuhm_decoder.h"
#include "hvxhid.h"
#include "hvxinput_device.h"

#define BUTTON_COUNT 5
#define AXIS_COUNT 2

typedef struct HvuhmPrivate {
    HvuhmState previous; /* input thread */
    bool registered;     /* the descriptor is in the input thread's set */
} HvuhmPrivate;

/* One X server serves one session: one mouse endpoint per process. */
static char session_text[HVXINPUT_SESSION_SIZE];
static HvxhidEndpoint read_endpoint = {-1, ""};
static char read_error[HVXHID_ERROR_SIZE];     /* input thread */
static char endpoint_error[HVXHID_ERROR_SIZE]; /* main thread */

static int hvuhm_preinit(InputDriverPtr driver, InputInfoPtr info, int flags);
static void hvuhm_uninit(InputDriverPtr driver, InputInfoPtr info, int flags);

static InputDriverRec KELDHID_MOUSE = {
    1, "hvuhm", NULL, hvuhm_preinit, hvuhm_uninit, NULL, NULL, 0,
};

static void post_button(void* context, int x_button, bool pressed) {
    xf86PostButtonEvent((DeviceIntPtr)context, 0, x_button, pressed ? TRUE : FALSE, 0, 0);
}

static void post_motion(void* context, int x, int y) { xf86PostMotionEvent((DeviceIntPtr)context, 1, 0, 2, x, y); }

static void hvuhm_read_input(InputInfoPtr info) {
    HvuhmPrivate* priv = (HvuhmPrivate*)info->private;
    HvxhidRecord record;
    int command = 0;
    if (!hvxhid_receive_event(&read_endpoint, &command, &record, read_error) && command != -1) {
        xf86Msg(X_INFO, "%s: hvxhid_receive_event failed\n", info->name);
        return;
    }
    if (command != HVXHID_CMD_MOUSE) {
        xf86Msg(X_ERROR, "%s: Received unknown event\n", info->name);
        return;
    }
    if (!priv) return;
    const HvuhmPost post = {post_button, post_motion, info->dev};
    hvuhm_decode(&priv->previous, &record, &post);
}

static void hvuhm_ptr_ctrl(DeviceIntPtr device, PtrCtrl* ctrl) {
    (void)device;
    (void)ctrl;
}

static int device_init(DeviceIntPtr device) {
    CARD8 map[BUTTON_COUNT + 1];
    for (int i = 0; i <= BUTTON_COUNT; ++i) map[i] = (CARD8)i;
    Atom buttons[BUTTON_COUNT] = {
        XIGetKnownProperty(BTN_LABEL_PROP_BTN_LEFT),       XIGetKnownProperty(BTN_LABEL_PROP_BTN_MIDDLE),
        XIGetKnownProperty(BTN_LABEL_PROP_BTN_RIGHT),      XIGetKnownProperty(BTN_LABEL_PROP_BTN_WHEEL_UP),
        XIGetKnownProperty(BTN_LABEL_PROP_BTN_WHEEL_DOWN),
    };
    Atom axes[AXIS_COUNT] = {XIGetKnownProperty(AXIS_LABEL_PROP_REL_X), XIGetKnownProperty(AXIS_LABEL_PROP_REL_Y)};
    /* Also makes the pointer feedback class with the empty control. */
    if (!InitPointerDeviceStruct((DevicePtr)device, map, BUTTON_COUNT, buttons, hvuhm_ptr_ctrl, GetMotionHistorySize(),
                                 AXIS_COUNT, axes)) {
        return BadAlloc;
    }
    /* No range: the absolute values pass through as screen pixels. */
    for (int axis = 0; axis < AXIS_COUNT; ++axis) {
        xf86InitValuatorAxisStruct(device, axis, axes[axis], -1, -1, 1, 0, 1, Relative);
        xf86InitValuatorDefaults(device, axis);
    }
    device->public.on = FALSE;
    return Success;
}

static Bool hvuhm_device_control(DeviceIntPtr device, int what) {
    InputInfoPtr info = (InputInfoPtr)device->public.devicePrivate;
    HvuhmPrivate* priv = (HvuhmPrivate*)info->private;
    switch (what) {
    case DEVICE_INIT: return device_init(device);
    case DEVICE_ON: hvxinput_device_on(device, info, read_endpoint.descriptor, NULL, &priv->registered); break;
    case DEVICE_OFF: device->public.on = FALSE; break;
    case DEVICE_CLOSE: hvxinput_device_close(device, info, false, &priv->registered); break;
    default: break;
    }
    return Success;
}

static int hvuhm_preinit(InputDriverPtr driver, InputInfoPtr info, int flags) {
    (void)driver;
    (void)flags;
    HvuhmPrivate* priv = (HvuhmPrivate*)calloc(1, sizeof *priv);
    if (!priv) return BadAlloc;
    info->private = priv;
    info->type_name = "MOUSE";
    info->flags = 0;
    info->device_control = hvuhm_device_control;
    info->read_input = hvuhm_read_input;

    /* The server calls UnInit for a failed PreInit. */
    if (!hvxinput_session_option(info, session_text)) return BadValue;

    if (!hvxinput_make_endpoint(info, hvxhid_create_mouse_read_endpoint, session_text, &read_endpoint,
                                endpoint_error)) {
        FatalError("Failed to create hvxhid mouse endpoint (%s) %s\n", session_text, endpoint_error);
    }
    xf86ProcessCommonOptions(info, info->options);
    return Success;
}

static void hvuhm_uninit(InputDriverPtr driver, InputInfoPtr info, int flags) {
    (void)driver;
    hvxinput_uninit(info, flags);
}

static void* hvuhm_setup(void* module, void* options, int* errmaj, int* errmin) {
    (void)options;
    (void)errmaj;
    (void)errmin;
    xf86AddInputDriver(&KELDHID_MOUSE, module, 0);
    return module;
}

static void hvuhm_teardown(void* module) {
    (void)module;
    hvxhid_close_endpoint(&read_endpoint);
}

static XF86ModuleVersionInfo hvuhm_version = {
    "hvuhm", "Halvermoot Inc.", MODINFOSTRING1,     MODINFOSTRING2,   XORG_VERSION_CURRENT, 1, 0,
    0,       ABI_CLASS_XINPUT,  ABI_XINPUT_VERSION, MOD_CLASS_XINPUT, {0, 0, 0, 0},
};

/* Found by the loader under this name; the SDK compiles with hidden symbols. */
_X_EXPORT XF86ModuleData hvuhmModuleData = {&hvuhm_version, hvuhm_setup, hvuhm_teardown};
