// The console's automatic log-on passwords are read with the client
// library's Qt XML store. The link program carries no Qt: it asks the
// daemon's program, run in this mode, which prints the password on its
// standard output.
#pragma once

constexpr const char* kAutologonLookupArgument = "--autologon-password";

// argv: program name, kAutologonLookupArgument, device number, buffer size,
// profile index, user name.
bool IsAutologonLookupCommand(int argc, char** argv);
// Writes the password (without its terminator) to standard output: 0 when
// one was found, else 1.
int AutologonLookupMain(int argc, char** argv);
