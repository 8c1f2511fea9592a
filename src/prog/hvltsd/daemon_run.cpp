#include <dbus-c++/dbus.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_reaper.h"
#include "config/config_file.h"
#include "daemon.h"
#include "daemon_signals.h"
#include "dbus/daemon_bus.h"
#include "dbus/notify_hand_off.h"
#include "dbus/station_server.h"
#include "dbus/system_server.h"
#include "dbus/terminal_server.h"
#include "display_manager_client.h"
#include "display_stop_watch.h"
#include "dm_list_displays.h"
#include "ended_display_session.h"
#include "left_station_objects.h"
#include "link/listener/device_listener.h"
#include "link_exit.h"
#include "netapi_global.h"
#include "sys/log.h"
#include "sys/nerror.h"
#include "trays/station_tray.h"
#include "trays/system_tray.h"

namespace {

constexpr const char* kTerminalServerSettingsGroup = "terminalserver";
constexpr const char* kShutdownToolKey = "ShutdownTool";
// How often the loop looks whether its bus connection is still there.
constexpr std::chrono::seconds kBusCheckInterval{1};

// What the daemon serves on one bus connection; made again on each new one.
// The trays and the session list outlive it.
class BusServices {
public:
    BusServices(DBus::Connection& bus, DBus::BusDispatcher& dispatcher, const CxAutoCastPointer<Sessions>& sessions,
                UsbMountManager& usb_mounts, const com::Halvermoot::TerminalServerSettings& terminal_settings,
                StationTray& station_tray, SystemTray& system_tray, ISessionListSource& session_source)
        : sessions_(sessions),
          terminal_server_(bus, usb_mounts, terminal_settings),
          station_server_(bus, &station_tray, session_source),
          system_server_(bus, &system_tray),
          notify_(std::make_shared<NotifyHandOff>(dispatcher, [this] { station_server_.Notify(); })),
          display_stops_(bus, [this](const std::string& display) {
              if (sessions_.Get() != nullptr) end_session_of_ended_display(*sessions_, display);
          }) {
        if (sessions_.Get() != nullptr) sessions_->SetStationNotifyTarget(notify_);
    }
    ~BusServices() {
        // No Notify may reach the servers once they start to go.
        if (sessions_.Get() != nullptr) sessions_->SetStationNotifyTarget(nullptr);
        notify_->Detach();
    }
    BusServices(const BusServices&) = delete;
    BusServices& operator=(const BusServices&) = delete;

private:
    CxAutoCastPointer<Sessions> sessions_;
    com::Halvermoot::TerminalServer terminal_server_;
    com::Halvermoot::StationServer station_server_;
    com::Halvermoot::SystemServer system_server_;
    std::shared_ptr<NotifyHandOff> notify_;
    DisplayStopWatch display_stops_;
};

// Displays of an earlier daemon that was killed run on with no session:
// each is stopped. Before the device listener starts, so that none of them
// is a display of ours whose session is still being made.
void stop_displays_of_earlier_run(Sessions* sessions, IDisplayManagerClient& display_manager) {
    if (sessions == nullptr) return;
    const std::optional<std::vector<std::string>> running = dm_list_displays_within();
    if (!running) {
        HV_LOG(LOG_LEVEL_WARN, "Displays of an earlier run not checked: the display manager did not answer");
        return;
    }
    stop_displays_without_session(*sessions, *running, display_manager);
}

// DisplayStopped signals sent while the bus was away are lost: a session
// whose display the display manager no longer runs is ended now.
void end_sessions_of_ended_displays(Sessions* sessions) {
    if (sessions == nullptr) return;
    const ShownDisplays shown = shown_displays(*sessions);
    if (const std::optional<std::vector<std::string>> running = dm_list_displays_within())
        end_sessions_without_display(*sessions, shown, *running);
}

}  // namespace

void run(LinkProcessRegistry& link_processes, IDisplayManagerClient& display_manager, UsbMountManager& usb_mounts) {
    {
        // Before the device listener starts links; a session made through
        // the request server meanwhile keeps its objects.
        CxAutoCastPointer<Sessions> sessions;
        netapi_get_sessions(sessions);
        remove_left_station_objects(sessions.Get());
    }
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
    std::optional<DBus::Connection> bus;
    try {
        bus.emplace(connect_system_bus(dispatcher));
        // The server objects behind the names join as their services are built.
        if (const char* taken = first_name_not_owned(*bus)) {
            HV_LOG(LOG_LEVEL_FAULT, "Bus name %s is owned by another process", taken);
            throw NError(kBusNameNotOwned, std::string("bus name not owned: ") + taken);
        }
    } catch (const DBus::Error& error) {
        throw_bus_start_failure(error);
    }

    configFileKorrel config;
    const com::Halvermoot::TerminalServerSettings terminal_settings{
        .shutdown_tool = config.GetString(kTerminalServerSettingsGroup, kShutdownToolKey)};
    NetApiSessionSource session_source(netapi_instance);
    StationTray station_tray(session_source);
    SystemTray system_tray(session_source);
    CxAutoCastPointer<Sessions> sessions;
    netapi_get_sessions(sessions);

    stop_displays_of_earlier_run(sessions.Get(), display_manager);
    StartDeviceListener(link_processes);
    for (bool reconnected = false;; reconnected = true) {
        try {
            BusServices services(*bus, dispatcher, sessions, usb_mounts, terminal_settings, station_tray,
                                 system_tray, session_source);
            BusLossWatch loss(*bus, dispatcher, kBusCheckInterval);
            if (reconnected) end_sessions_of_ended_displays(sessions.Get());
            // The binding's leave() closes the loop's wake-up pipe, so the
            // loop is turned here, where it can be left and entered again.
            while (!loss.Lost()) dispatcher.do_iteration();
        } catch (const DBus::Error& error) {
            // At start the bus refused a service; later it is a bus that
            // went away again meanwhile.
            if (!reconnected) throw_bus_start_failure(error);
            HV_LOG(LOG_LEVEL_WARN, "Bus services not made again: %s", error.message());
        }
        // The system bus has restarted: the services come back on a new
        // connection, or the daemon ends when its names are another's.
        bus.reset();
        bus.emplace(reconnect_bus(dispatcher));
    }
}
