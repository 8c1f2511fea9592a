/* hvuhk: X.Org input driver that feeds a terminal session's X server with the
 * access device's key strokes (keyboard endpoint of the session) and sends
 * the keyboard LEDs back to the device's link (h endpoint).
 *
 * The keyboard endpoint is read on the server's main thread, as the
 * server reads a client's XTEST request: a key stroke then needs no wake-up
 * of the input thread on its way to the clients. The keyboard control runs
 * on the main thread too; events are posted under the input lock, which the
 * input thread (the mouse) also takes. */
#include <xorg-server.h>

#include <exevents.h>
#include <inputstr.h>
#include <xf86.h>
#include <xf86Module.h>
#include <xf86Xinput.h>

#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "hvuhk_decoder.h"
#include "hvuhk_keymap.h"
#include "hvuhk_led.h"
#include "hvxhid.h"
#include "hvxinput_device.h"

typedef struct HvuhkPrivate {
    KeldhidKeymap* keymap;
    uint32_t led_sent; /* the last LED mask the link was sent */
    bool registered;   /* the descriptor is watched by the main loop */
} HvuhkPrivate;

/* One X server serves one session: one endpoint of each kind per process. */
static char session_text[HVXINPUT_SESSION_SIZE];
static HvxhidEndpoint read_endpoint = {-1, ""};
static HvxhidEndpoint led_endpoint = {-1, ""};
static HvuhkDecoder decoder;
static char read_error[HVXHID_ERROR_SIZE];
static char led_error[HVXHID_ERROR_SIZE];      /* main thread */
static char endpoint_error[HVXHID_ERROR_SIZE]; /* main thread */

static int hvuhk_preinit(InputDriverPtr driver, InputInfoPtr info, int flags);
static void hvuhk_uninit(InputDriverPtr driver, InputInfoPtr info, int flags);

static InputDriverRec KELDHID_KEYBOARD = {
    1, "hvuhk", NULL, hvuhk_preinit, hvuhk_uninit, NULL, NULL, 0,
};

static void post_key(void* context, int x_keycode, bool pressed) {
    xf86PostKeyboardEvent((DeviceIntPtr)context, (unsigned)x_keycode, pressed ? TRUE : FALSE);
}

static void hvuhk_read_input(InputInfoPtr info) {
    HvuhkPrivate* priv = (HvuhkPrivate*)info->private;
    HvxhidRecord record;
    int command = 0;
    if (!hvxhid_receive_event(&read_endpoint, &command, &record, read_error) && command != -1) {
        xf86Msg(X_INFO, "%s: hvxhid_receive_event failed, %s \n", info->name, read_error);
        return;
    }
    if (command != HVXHID_CMD_KEYBOARD) {
        xf86Msg(X_ERROR, "%s: Received unknown event\n", info->name);
        return;
    }
    if (!priv || !priv->keymap) return;
    size_t count = 0;
    const uint8_t* bytes = hvuhk_record_scancodes(&record, &count);
    hvuhk_decode(&decoder, priv->keymap, bytes, count, post_key, info->dev);
}

/* The main loop's call when the keyboard endpoint has a record. */
static void hvuhk_endpoint_ready(int descriptor, int ready, void* data) {
    (void)descriptor;
    (void)ready;
    input_lock();
    hvuhk_read_input((InputInfoPtr)data);
    input_unlock();
}

static void hvuhk_kbd_ctrl(DeviceIntPtr device, KeybdCtrl* ctrl) {
    InputInfoPtr info = (InputInfoPtr)device->public.devicePrivate;
    HvuhkPrivate* priv = (HvuhkPrivate*)info->private;
    if (!priv) return;
    switch (hvuhk_led_update(&led_endpoint, session_text, &priv->led_sent, (uint32_t)ctrl->leds, led_error)) {
    case HVUHK_LED_NO_ENDPOINT:
    case HVUHK_LED_WRITE_FAILED:
        xf86Msg(X_INFO, "Cannot send KBD control command for LEDs : %s \n", led_error);
        led_error[0] = '\0';
        break;
    case HVUHK_LED_UNCHANGED:
    case HVUHK_LED_SENT: break;
    }
}

static int device_init(DeviceIntPtr device, InputInfoPtr info, HvuhkPrivate* priv) {
    if (!InitKeyboardDeviceStruct(device, NULL, NULL, hvuhk_kbd_ctrl)) return BadAlloc;
    priv->keymap = keldhid_create_keymap();
    if (!priv->keymap) {
        xf86Msg(X_ERROR, "%s: keldhid_create_keymap failed\n", info->name);
        return BadAlloc;
    }
    priv->led_sent = 0;
    for (size_t i = 0; i < priv->keymap->count; ++i) {
        xf86Msg(X_INFO, " scancode=%x\tkeycode=%x\n", (unsigned)priv->keymap->pairs[i].scancode,
                (unsigned)priv->keymap->pairs[i].linux_key);
    }
    return Success;
}

static Bool KeldHIDKeyboardControl(DeviceIntPtr device, int what) {
    InputInfoPtr info = (InputInfoPtr)device->public.devicePrivate;
    HvuhkPrivate* priv = (HvuhkPrivate*)info->private;
    ErrorF("KeldHIDKeyboardControl\n");
    switch (what) {
    case DEVICE_INIT: return device_init(device, info, priv);
    case DEVICE_ON:
        hvxinput_device_on(device, info, read_endpoint.descriptor, hvuhk_endpoint_ready, &priv->registered);
        break;
    case DEVICE_OFF: device->public.on = FALSE; break;
    case DEVICE_CLOSE:
        hvxinput_device_close(device, info, true, &priv->registered);
        keldhid_free_keymap(priv->keymap);
        priv->keymap = NULL;
        break;
    default: break;
    }
    return Success;
}

static int hvuhk_preinit(InputDriverPtr driver, InputInfoPtr info, int flags) {
    (void)driver;
    (void)flags;
    HvuhkPrivate* priv = (HvuhkPrivate*)calloc(1, sizeof *priv);
    if (!priv) return BadAlloc;
    info->private = priv;
    info->type_name = "KEYBOARD";
    info->flags = 0;
    info->device_control = KeldHIDKeyboardControl;
    /* Not read_input: the main loop reads the endpoint (hvuhk_endpoint_ready). */

    /* The server calls UnInit for a failed PreInit. */
    if (!hvxinput_session_option(info, session_text)) return BadValue;

    if (!hvxinput_make_endpoint(info, hvxhid_create_keyboard_read_endpoint, session_text, &read_endpoint,
                                endpoint_error)) {
        FatalError("Failed to create hvxhid keyboard endpoint (%s) %s \n", session_text, endpoint_error);
    }
    xf86ProcessCommonOptions(info, info->options);
    return Success;
}

static void hvuhk_uninit(InputDriverPtr driver, InputInfoPtr info, int flags) {
    (void)driver;
    hvxinput_uninit(info, flags);
}

static void* hvuhk_setup(void* module, void* options, int* errmaj, int* errmin) {
    (void)options;
    (void)errmaj;
    (void)errmin;
    xf86AddInputDriver(&KELDHID_KEYBOARD, module, 0);
    return module;
}

static void hvuhk_teardown(void* module) {
    (void)module;
    hvxhid_close_endpoint(&read_endpoint);
    if (led_endpoint.descriptor >= 0) close(led_endpoint.descriptor);
    led_endpoint.descriptor = -1;
}

static XF86ModuleVersionInfo hvuhk_version = {
    "hvuhk", "Halvermoot Inc.", MODINFOSTRING1,     MODINFOSTRING2,   XORG_VERSION_CURRENT, 1, 0,
    0,       ABI_CLASS_XINPUT,  ABI_XINPUT_VERSION, MOD_CLASS_XINPUT, {0, 0, 0, 0},
};

/* Found by the loader under this name; the SDK compiles with hidden symbols. */
_X_EXPORT XF86ModuleData hvuhkModuleData = {&hvuhk_version, hvuhk_setup, hvuhk_teardown};
