// What the daemon does with the session of a link process that has ended:
// its display is stopped once and the session is removed. The session list
// finds the session by the reaped process id and hands it over here.
#pragma once

#include <functional>
#include <string>

class EndedLinkSession {
public:
    virtual ~EndedLinkSession() = default;

    // In one step under the session's own lock: forgets the link process id
    // and takes the display text out of the session; answers that text
    // (empty when the session had none). Stopping the session afterwards then
    // signals no process and asks for no display stop of its own.
    virtual std::string DetachEndedLink() = 0;
    // Removes the session from the list, which stops it unless it is
    // stopping already.
    virtual void Remove() = 0;
};

using DisplayStopper = std::function<void(const char* display)>;

// `stop_display` is the display manager's StopDisplay in the daemon.
void stop_ended_link_session(EndedLinkSession& session, const DisplayStopper& stop_display);
