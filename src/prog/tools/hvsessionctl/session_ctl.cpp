/*
 * Turns command line options into calls to the daemon. run_session_ctl takes one option at a time
 * from getopt and passes it through handled_or_logged to handle_option, which picks the call. The
 * options share one RPCClient. An exception from a call is logged and turned into false, which
 * ends the loop, while an option that is merely ignored lets the next one run.
 */
#include "session_ctl.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <variant>

#include "rpc_proxy.h"
#include "session_id.h"
#include "udev_event.h"

namespace hvsessionctl {

namespace {

void hvsessionctl_usage(const char* program) {
    std::printf("Usage:\t%s -COMMAND [flags]\n", program);
    std::printf("\t-s\n\t\tShutdown host (only in greeter).\n");
    std::printf("\t-r\n\t\tRestart host (only in greater).\n");
    std::printf("\t-e\n\t\tNotify session end.\n");
    std::printf(
        "\t-e [host],[port],[username],[password],[application],[working directory]\n\t\tNotify session end.\n");
    std::printf("\t-d [session_id] Disconnect session\n");
    std::printf("\t-m\n\t\tMount device.\n");
    std::printf("\t-u\n\t\tUmount session.\n");
    // A last-resort end through SIGABRT must not lose what was printed.
    std::fflush(stdout);
}

// Only the presence of the variable counts; an empty value is enough.
bool under_greeter() { return std::getenv("RUNNING_UNDER_GDM") != nullptr; }

void handle_udev_event(RPCProxy& proxy) {
    const UdevCall call = udev_event_call([](const char* name) { return std::getenv(name); });
    // When the event asks for nothing, call holds monostate, neither branch matches and no call is
    // made.
    if (const auto* mount = std::get_if<UdevMount>(&call)) {
        proxy.USBMount(rpc_bus_text(mount->device), rpc_bus_text(mount->usb_path), rpc_bus_text(mount->label),
                       rpc_bus_text(mount->file_system));
    } else if (const auto* umount = std::get_if<UdevUmount>(&call)) {
        proxy.USBUmount("", rpc_bus_text(umount->device));
    }
}

void umount_for_user(RPCProxy& proxy, const char* path) {
    const char* user = std::getenv("USER");
    // An unset USER is sent as an empty name. The first argument is the user and the second the
    // path, as in the udev case above, where the user is always empty.
    proxy.USBUmount(rpc_bus_text(user != nullptr ? user : ""), rpc_bus_text(path));
}

void handle_option(RPCClient& client, int option, const char* argument, const char* program) {
    switch (option) {
    case 'r':
        // Outside the greeter the option is ignored without a message, and the proxy is not asked
        // for.
        if (under_greeter()) client.Proxy().restart();
        break;
    case 's':
        if (under_greeter()) client.Proxy().shutdown();
        break;
    case 'e':
        // The attached text is accepted and not used.
        client.Proxy().SessionUser("");
        break;
    case 'm': handle_udev_event(client.Proxy()); break;
    case 'u': umount_for_user(client.Proxy(), argument); break;
    case 'd':
        // An argument that is no valid id is dropped silently: "-d 0 -e" makes no disconnect call
        // and goes on to -e.
        if (const auto id = parse_session_id(argument)) client.Proxy().disconnect(*id);
        break;
    // Reached by the listed letters without a case (x, h and l) and by the '?' that getopt returns
    // for an unknown option or a lacking argument. Printing the usage counts as handled, so the
    // loop continues.
    default: hvsessionctl_usage(program); break;
    }
}

// udev and session scripts must not be ended by an unreachable daemon; one
// line tells the administrator why the rest of the command line was not run.
bool handled_or_logged(RPCClient& client, int option, const char* argument, const char* program) {
    try {
        handle_option(client, option, argument, program);
        return true;
    } catch (const DBus::Error& error) {
        // Name and message may each be null, which %s must not be given.
        syslog(LOG_ERR, "option -%c failed: %s: %s", option, error.name() != nullptr ? error.name() : "?",
               error.message() != nullptr ? error.message() : "");
    } catch (const std::exception& error) {
        syslog(LOG_ERR, "option -%c failed: %s", option, error.what());
    }
    return false;
}

}  // namespace

int run_session_ctl(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "hvsessionctl";
    // Connected at the first option that asks the daemon.
    RPCClient client;
    for (int option; (option = getopt(argc, argv, kOptions)) != -1;) {
        // For "-d 12 -e", a failed disconnect means that -e is not run. optarg is null for an
        // option without an argument.
        if (!handled_or_logged(client, option, optarg, program)) break;
    }
    return 0;
}

}  // namespace hvsessionctl
