/*
 * Passes the command line to hvdm_main and returns its result as the exit status.
 */
#include "dm_daemon.h"

int main(int argc, char** argv) { return hvdm_main(argc, argv); }
