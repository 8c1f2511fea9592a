// The session's X display, watched for its end: the session is over once
// the connection to it breaks.
#pragma once

#include <string>

struct xcb_connection_t;

namespace hvpa {

class DisplayWatch {
public:
    // Connects to `display` (DISPLAY's text); an empty text watches nothing.
    explicit DisplayWatch(const std::string& display);
    ~DisplayWatch();
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

    // The descriptor to poll for input, or -1 when nothing is watched.
    int Descriptor() const;
    // Reads what the server sent; true once the display is gone (or could
    // not be reached at all).
    bool Closed();

private:
    xcb_connection_t* connection_ = nullptr;
};

}  // namespace hvpa
