// hvrespawn <command>: runs the command through "/bin/sh -c" again and again
// while DISPLAY belongs to a terminal session. Exit status 1 once it stops.
#include <chrono>

#include "shell_steps.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    ShellSteps steps(argv[1], std::chrono::seconds(3));
    if (!steps.Ready()) return 1;
    return respawn(steps);
}
