// Entry of a link process. The daemon forks one per accepted device and the
// child at once executes the link program, hvltsd-link (same process id, so
// the daemon's SIGCHLD handling and link registry hold), with the device
// socket on kLinkSocketFd and nothing else of the daemon open.
#pragma once

constexpr const char* kLinkModeArgument = "--device-link";
constexpr int kLinkSocketFd = 3;

// argv: program name, kLinkModeArgument, the daemon's log threshold, and
// room for the process title.
int LinkProcessMain(int argc, char** argv);

class IDisplayManagerClient;

// Runs in the child: title, priority, handshake and link. Closes the socket
// unless the link has already closed it.
void ServeDeviceConnection(int socket, IDisplayManagerClient& display_manager);
