// Start-up and run body of hvltsd.
#pragma once

class IDisplayManagerClient;
class LinkProcessRegistry;
class UsbMountManager;

constexpr const char* kPidFilePath = "/var/run/hvltsd";
constexpr const char* kDaemonIdent = "hvltsd";

// The daemon's whole life: start-up, the services built once and handed to
// the request server, the reaper and the device listener, then run.
int daemon_main(int argc, char** argv);
// Serves the bus until the dispatcher ends. The link processes the listener
// starts are recorded in `link_processes`; the reaper stops their displays
// through `display_manager`; the TerminalServer mounts through `usb_mounts`.
void run(LinkProcessRegistry& link_processes, IDisplayManagerClient& display_manager, UsbMountManager& usb_mounts);
