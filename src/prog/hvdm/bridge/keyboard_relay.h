// Keyboard input of an Xvfb session: until the session's X server loads the
// terminal keyboard driver, the bridge reads the station's keyboard endpoint
// in its place and replays each record's keys into the server with XTEST.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

#include "hvxhid.h"
#include "key_scancodes.h"

class KeyboardRelay {
public:
    KeyboardRelay() = default;
    ~KeyboardRelay();
    KeyboardRelay(const KeyboardRelay&) = delete;
    KeyboardRelay& operator=(const KeyboardRelay&) = delete;

    // Connects to the display (which must offer XTEST) and creates the
    // station's keyboard endpoint; false with Error() telling why.
    bool Open(uint32_t station, const std::string& display);
    const std::string& Error() const { return error_; }
    // The endpoint to poll for records; -1 when not open.
    int Fd() const { return endpoint_.descriptor; }

    // Reads one record and replays its keys; a record that is not a
    // well-formed keyboard record is logged and dropped.
    void ReadRecord();

private:
    bool Fail(const std::string& text);

    Display* display_ = nullptr;
    HvxhidEndpoint endpoint_{-1, ""};
    KeyDecoder decoder_;
    std::string error_;
};
