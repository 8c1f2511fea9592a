/*
 * Repeats the command; after a stopped run the short circuit skips the pause.
 */
#include "respawn_loop.h"

int respawn(IRespawnSteps& steps) {
    while (steps.SessionId() != 0) {
        if (steps.Run() == RunEnd::kStopped || !steps.Pause()) break;
    }
    return 1;
}
