/*
 * Joins a keyboard endpoint to an X connection of its own. Open sets up both, ReadRecord passes
 * one record through the decoder to faked key events, and the destructor releases whatever Open
 * obtained. ReadRecord needs an Open that succeeded.
 */
#include "keyboard_relay.h"

#include <X11/extensions/XTest.h>
#include <syslog.h>

KeyboardRelay::~KeyboardRelay() {
    if (endpoint_.descriptor >= 0) hvxhid_close_endpoint(&endpoint_);
    if (display_) XCloseDisplay(display_);
}

bool KeyboardRelay::Fail(const std::string& text) {
    error_ = text;
    return false;
}

bool KeyboardRelay::Open(uint32_t station, const std::string& display) {
    if (!decoder_.Ready()) return Fail("cannot build the key map");
    display_ = XOpenDisplay(display.c_str());
    if (!display_) return Fail("cannot connect for input");
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
        return Fail("the server has no XTEST extension");
    }
    char error[HVXHID_ERROR_SIZE] = "";
    // Created last, so there is no endpoint unless the display can take the keys.
    if (!hvxhid_create_keyboard_read_endpoint(std::to_string(station).c_str(), &endpoint_, error)) {
        // A negative descriptor marks the endpoint as not open: the destructor skips it, and poll
        // ignores such an entry.
        endpoint_.descriptor = -1;
        return Fail(std::string("keyboard endpoint: ") + error);
    }
    return true;
}

void KeyboardRelay::ReadRecord() {
    int command = 0;
    HvxhidRecord record{};
    char error[HVXHID_ERROR_SIZE] = "";
    if (!hvxhid_receive_event(&endpoint_, &command, &record, error)) {
        syslog(LOG_WARNING, "keyboard endpoint %s: %s; record dropped", endpoint_.path, error);
        return;
    }
    const auto scancodes = KeyboardScancodes(record);
    if (scancodes.empty()) {
        syslog(LOG_WARNING, "keyboard endpoint %s: not a keyboard record (command %u, count %u); dropped",
               endpoint_.path, record.command, record.u.keyboard.count);
        return;
    }
    for (const KeyStroke& stroke : decoder_.StrokesOf(scancodes)) {
        XTestFakeKeyEvent(display_, stroke.keycode, stroke.press ? True : False, CurrentTime);
    }
    // Xlib buffers requests and nothing here waits for a reply, so without the flush the keys
    // could stay in this process.
    XFlush(display_);
}
