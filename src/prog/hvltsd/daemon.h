// Start-up and run body of hvltsd.
#pragma once

constexpr const char* kPidFilePath = "/var/run/hvltsd";
constexpr const char* kDaemonIdent = "hvltsd";

int daemon_main(int argc, char** argv);
void run();
