// wyx: the device's protocol client for one display head.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "device_config.h"
#include "device_key_material.h"
#include "device_link.h"
#include "device_nodes.h"
#include "hv_devlib.h"
#include "plugin_loader.h"

#ifndef WYX_RECEIVE_TIMEOUT_MS
// Two minutes, unless the build sets another value.
#define WYX_RECEIVE_TIMEOUT_MS 120000
#endif

namespace {

// Exit statuses for runs that end before a session; once connected, the status is whatever
// DeviceLink::Run returns.
constexpr int kExitOk = 0;
constexpr int kExitNoServer = 4;
constexpr int kExitConfiguration = 6;

std::string head_file(uint32_t head) { return "/var/run/wyx" + std::to_string(head); }

// The server's name goes into the file as data, never through a shell.
void write_head_file(uint32_t head, const std::string& server) {
    const std::string path = head_file(head);
    // O_NOFOLLOW makes the open fail when the path itself is a symbolic link, so the write cannot
    // land in another file. A failure is ignored, because the session does not need this file.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string line = "Server: " + server + "\n";
    // A partly written line is removed, so a reader does not find a cut-off server name.
    if (write(fd, line.data(), line.size()) != ssize_t(line.size())) unlink(path.c_str());
    close(fd);
}

// Handed to DeviceLink as a function, so the address is read when the link asks for it; an empty
// result means the read failed.
std::optional<linkwire::MacAddress> read_device_mac() {
    linkwire::MacAddress mac{};
    if (read_mac(mac.data()) < 0) return std::nullopt;
    return mac;
}

int run(int argc, char* argv[]) {
    using namespace wyx;
    DeviceLog::OpenSystemLog();
    DeviceLog log;
    log.Log(1, "(%s) start\n", "main");
    auto nodes = hvdev::make_device_nodes();
    DeviceSettings settings;
    // The head is taken from the command line ahead of the other options, because the
    // configuration error path already needs it to release the right head. Each return below
    // releases the head too.
    settings.context.head = head_option(argc, argv);

    if (!load_configuration(log, *nodes, settings)) {
        log.Log(1, "(%s) error loading configuration\n", "main");
        nodes->ReleaseHead(settings.context.head);
        return kExitConfiguration;
    }
    // Options are applied after the configuration is loaded, so what they set replaces the loaded
    // value. The server and port checks below therefore see the final settings.
    switch (apply_options(argc, argv, settings)) {
    case OptionsResult::kHelp:
        print_usage();
        nodes->ReleaseHead(settings.context.head);
        return kExitOk;
    case OptionsResult::kUnsupported:
        std::printf("Option not supported.\n");
        nodes->ReleaseHead(settings.context.head);
        return kExitConfiguration;
    case OptionsResult::kRun: break;
    }
    log.SetVerbosity(settings.verbosity);
    const uint32_t head = settings.context.head;
    if (settings.server.empty()) {
        log.Log(1, "(%s) No server specified\n", "main");
        std::printf("Specified server is invalid\n");
        nodes->ReleaseHead(head);
        return kExitConfiguration;
    }
    // The port is checked while it is still wider than 16 bits: 65536 would turn into 0 in the
    // uint16_t cast at ConnectToServer.
    if (settings.port == 0 || settings.port > 65535) {
        log.Log(1, "(%s) port number = 0\n", "main");
        std::printf("Specified port is invalid\n");
        nodes->ReleaseHead(head);
        return kExitConfiguration;
    }

    const DeviceKeyLoad key = load_device_key_material();
    // A refused key file ends the run before any connection, rather than falling back to the
    // built-in material.
    if (key.source == DeviceKeySource::kRefused) {
        log.Log(1, "(%s) key file %s refused: %s\n", "main", kDeviceKeyMaterialPath, key.reason.c_str());
        std::printf("Key file %s refused: %s\n", kDeviceKeyMaterialPath, key.reason.c_str());
        nodes->ReleaseHead(head);
        return kExitConfiguration;
    }
    log.Log(2, "(%s) %s key material\n", "main", key.source == DeviceKeySource::kInstalled ? "installed" : "built-in");

    if (const auto folder = program_plugin_folder()) {
        load_managers(log, *folder, settings.context.usb_enabled != 0, settings.context.slots);
    }
    // Runs after the plug-ins are loaded, and also when there is no plug-in folder.
    set_slot_defaults(settings.context.slots);

    DeviceLink link(log, settings.context, read_device_mac, std::chrono::milliseconds(WYX_RECEIVE_TIMEOUT_MS));
    log.Log(1, "(%s) Starting session\n", "main");
    if (!link.ConnectToServer(settings.server.c_str(), uint16_t(settings.port))) {
        log.Log(1, "(%s) failed to create socket\n", "main");
        std::printf("Can't establish connection to server\n");
        nodes->ReleaseHead(head);
        return kExitNoServer;
    }
    // Written only once the connection stands, so a failed attempt leaves no file for this head.
    // The matching unlink follows after Run returns.
    write_head_file(head, settings.server);
    link.InitPlugins();
    const uint32_t code = link.Run();

    nodes->ReleaseHead(head);
    unlink(head_file(head).c_str());
    log.Log(1, "(%s) exit code %u\n", "main", code);
    std::printf("Session#%u ended\n", head);
    return int(code);
}

}  // namespace

int main(int argc, char* argv[]) { return run(argc, argv); }
