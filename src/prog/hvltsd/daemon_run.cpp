#include <dbus-c++/dbus.h>

#include "bus_names.h"
#include "child_reaper.h"
#include "daemon.h"
#include "daemon_signals.h"
#include "link/listener/device_listener.h"
#include "display_manager_client.h"
#include "link_exit.h"
#include "sys/process.h"

void run(LinkProcessRegistry& link_processes, IDisplayManagerClient& display_manager) {
    // The binding's dispatcher; it lives as long as the process. Built here,
    // not before main, so that a link process never opens its pipe.
    static DBus::BusDispatcher dispatcher;
    ChildReaper reaper(link_processes,
                       [&display_manager](pid_t pid, int status) { on_link_process_exit(pid, status, display_manager); });
    reaper.Start();
    install_daemon_signal_handlers(kDaemonIdent);

    // Several threads will send on the bus connection.
    DBus::_init_threading();
    DBus::default_dispatcher = &dispatcher;
    DBus::Connection bus = DBus::Connection::SystemBus();
    // The server objects behind the names join as their services are built.
    bus.request_name(kTerminalServerName);
    bus.request_name(kStationServerName);
    bus.request_name(kSystemServerName);

    StartDeviceListener(link_processes);
    dispatcher.enter();

    remove_pid_file(kPidFilePath);
}
