#include <dbus-c++/dbus.h>
#include <dbus/dbus.h>

#include <memory>
#include <string>

#include "bus_names.h"
#include "child_reaper.h"
#include "config/config_file.h"
#include "daemon.h"
#include "daemon_signals.h"
#include "dbus/notify_hand_off.h"
#include "dbus/station_server.h"
#include "dbus/system_server.h"
#include "dbus/terminal_server.h"
#include "display_manager_client.h"
#include "link/listener/device_listener.h"
#include "link_exit.h"
#include "netapi_global.h"
#include "sys/log.h"
#include "sys/nerror.h"
#include "sys/process.h"
#include "trays/station_tray.h"
#include "trays/system_tray.h"

namespace {

constexpr int kBusNameNotOwned = 1;
constexpr const char* kTerminalServerSettingsGroup = "terminalserver";
constexpr const char* kShutdownToolKey = "ShutdownTool";

// The binding's request_name drops the bus's answer and lets the bus queue
// us behind another owner, so a second daemon would run on without its
// names. Asked here without queueing, and true only when the name is ours.
bool request_bus_name(DBus::Connection& bus, const char* name) {
    DBus::CallMessage call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "RequestName");
    DBus::MessageIter args = call.writer();
    args.append_string(name);
    args.append_uint32(DBUS_NAME_FLAG_DO_NOT_QUEUE);
    DBus::Message reply = bus.send_blocking(call);
    const unsigned int result = reply.reader().get_uint32();
    return result == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER || result == DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER;
}

}  // namespace

void run(LinkProcessRegistry& link_processes, IDisplayManagerClient& display_manager) {
    // The binding's dispatcher; it lives as long as the process. Built here,
    // not before main, so that a link process never opens its pipe.
    static DBus::BusDispatcher dispatcher;
    ChildReaper reaper(link_processes, [&display_manager](pid_t pid, int status) {
        on_link_process_exit(pid, status, display_manager);
    });
    reaper.Start();
    install_daemon_signal_handlers(kDaemonIdent);

    // Several threads will send on the bus connection.
    DBus::_init_threading();
    DBus::default_dispatcher = &dispatcher;
    DBus::Connection bus = DBus::Connection::SystemBus();
    // The server objects behind the names join as their services are built.
    for (const char* name : {kTerminalServerName, kStationServerName, kSystemServerName}) {
        if (!request_bus_name(bus, name)) {
            HV_LOG(LOG_LEVEL_FAULT, "Bus name %s is owned by another process", name);
            throw NError(kBusNameNotOwned, std::string("bus name not owned: ") + name);
        }
    }

    configFileKorrel config;
    com::Halvermoot::TerminalServer terminal_server(
        bus, {.shutdown_tool = config.GetString(kTerminalServerSettingsGroup, kShutdownToolKey)});

    NetApiSessionSource session_source(netapi_instance);
    StationTray station_tray(session_source);
    com::Halvermoot::StationServer station_server(bus, &station_tray, session_source);
    auto notify = std::make_shared<NotifyHandOff>(dispatcher, [&station_server] { station_server.Notify(); });
    CxAutoCastPointer<Sessions> sessions;
    if (netapi_get_sessions(sessions)) sessions->SetStationNotifyTarget(notify);
    SystemTray system_tray(session_source);
    com::Halvermoot::SystemServer system_server(bus, &system_tray);

    StartDeviceListener(link_processes);
    dispatcher.enter();

    // No Notify may reach the servers once they start to go.
    if (sessions.Get() != nullptr) sessions->SetStationNotifyTarget(nullptr);
    notify->Detach();

    remove_pid_file(kPidFilePath);
}
