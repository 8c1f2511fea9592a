// hvrespawn's work order: while the display of the environment belongs to a
// terminal session, run the command, wait for it, pause, and ask again.
#pragma once

#include <cstdint>

enum class RunEnd {
    kEnded,    // the command ended (or could not be started)
    kStopped,  // hvrespawn was told to stop; the command has been passed the signal and has ended
};

class IRespawnSteps {
public:
    virtual ~IRespawnSteps() = default;
    // The session id of DISPLAY; 0 when it is no terminal session's or the
    // daemon cannot be asked.
    virtual uint32_t SessionId() = 0;
    // Runs the command once and returns when it has ended.
    virtual RunEnd Run() = 0;
    // The pause between runs; false when hvrespawn was told to stop during it.
    virtual bool Pause() = 0;
};

// The exit status: 1, whenever the loop stops.
int respawn(IRespawnSteps& steps);
