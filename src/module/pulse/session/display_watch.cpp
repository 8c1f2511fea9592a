/*
 * Owns one xcb connection and reads the display's end from its error state.
 */
#include "display_watch.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace hvpa {

DisplayWatch::DisplayWatch(const std::string& display) {
    // Never null, even on failure: the connection then carries an error and still needs
    // xcb_disconnect.
    if (!display.empty()) connection_ = xcb_connect(display.c_str(), nullptr);
}

DisplayWatch::~DisplayWatch() {
    if (connection_) xcb_disconnect(connection_);
}

int DisplayWatch::Descriptor() const {
    return connection_ && !xcb_connection_has_error(connection_) ? xcb_get_file_descriptor(connection_) : -1;
}

bool DisplayWatch::Closed() {
    if (!connection_) return false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) free(event);
    // Asked after the polling, whose reads are what discover a broken connection.
    return xcb_connection_has_error(connection_) != 0;
}

}  // namespace hvpa
