#include "link/link_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "bus_display_manager_client.h"
#include "link/common/link_signals.h"
#include "link/common/link_state.h"
#include "link/device_handshake.h"
#include "link/framing/device_connection.h"
#include "link/listener/handshake_limits.h"
#include "sys/log.h"
#include "sys/process.h"

namespace {

constexpr const char* kLinkLogIdent = "hvltsd";

bool is_stream_socket(int fd) {
    int type = 0;
    socklen_t size = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
}

// The usual soft limit of descriptors; a link needs a few dozen.
constexpr rlim_t kLinkDescriptorBudget = 1024;

// A link forked while the daemon ran short of descriptors inherits that
// soft limit; it takes the usual one again (within the hard limit), so that
// its handshake and session do not fail for the daemon's moment.
void restore_descriptor_budget() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kLinkDescriptorBudget) return;
    limit.rlim_cur = std::min(kLinkDescriptorBudget, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

void ServeDeviceConnection(int socket, IDisplayManagerClient& display_manager) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    char address[INET_ADDRSTRLEN] = "unknown ip";
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET ||
        !inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address)) {
        strcpy(address, "unknown ip");
    }
    set_process_title("<- ip: %s", address);
    [[maybe_unused]] int priority = nice(-2);

    DeviceConnection connection(socket);
    connection.AttachCryptContext(std::make_unique<cryptlib::CryptDataContext>());
    RunDeviceHandshake(connection, g_link_state, display_manager);
    // No link thread runs any more: the context goes, its keys wiped.
    connection.TakeCryptContext();
    if (connection.socket >= 0) close(connection.socket);
}

int LinkProcessMain(int argc, char** argv) {
    restore_descriptor_budget();
    keep_argv(argv);
    // The daemon's name, which its logs and process lists show for links.
    prctl(PR_SET_NAME, kLinkLogIdent);
    int threshold = argc > 2 ? atoi(argv[2]) : LOG_LEVEL_INFO;
    log_open(kLinkLogIdent, false, threshold);
    if (!is_stream_socket(kLinkSocketFd)) {
        HV_LOG(LOG_LEVEL_ERROR, "Link process started without a device socket");
        return 1;
    }
    // Programs that the link runs must not inherit the device.
    fcntl(kLinkSocketFd, F_SETFD, FD_CLOEXEC);
    AdoptHandshakeReport(kLinkReportFd);
    // Before any thread exists, so that every later thread inherits the block.
    BlockLinkTimerSignals();
    // The link's one display-manager client, on the system bus.
    BusDisplayManagerClient display_manager;
    ServeDeviceConnection(kLinkSocketFd, display_manager);
    log_close();
    return 0;
}
