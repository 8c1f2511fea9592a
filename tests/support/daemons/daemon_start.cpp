/*
 * Starts the daemons inside a sandbox and tells tests when they are ready, judged by PID files,
 * listening ports and a bus name. The spawn functions return at once, so a test calls the matching
 * wait function before it talks to the daemon. The network helpers enter the sandbox's network
 * namespace through its init process, in a thread or a child that ends afterwards, so the test
 * program itself stays in its own. The last functions list child processes and put built files in
 * place.
 */
#include "daemon_start.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace hvtest {

namespace {

// Text that does not begin with a number gives 0, so the waits below take only values above 0 as a
// PID.
int pid_in_file(const Sandbox& box, const std::string& inside) { return atoi(box.ReadFile(inside).c_str()); }

std::string proc_of_init(const Sandbox& box, const std::string& entry) {
    return "/proc/" + std::to_string(box.InitPid()) + "/" + entry;
}

}  // namespace

bool tcp_listening(const Sandbox& box, int port) {
    // /proc/net/tcp: "local_address rem_address st", the port in upper-case
    // hex, a listening socket has no remote end and state 0A.
    char local_port[8];
    // Four digits with leading zeros, as the table prints them: port 80 becomes "0050", and the
    // search is for ":0050 00000000:0000 0A".
    snprintf(local_port, sizeof local_port, "%04X", static_cast<unsigned>(port));
    std::ifstream table(proc_of_init(box, "net/tcp"));
    const std::string text{std::istreambuf_iterator<char>(table), {}};
    return text.find(std::string(":") + local_port + " 00000000:0000 0A") != std::string::npos;
}

int hvltsd_pid(const Sandbox& box) { return pid_in_file(box, "/run/hvltsd"); }

int hvdm_pid(const Sandbox& box) { return pid_in_file(box, "/run/display-manager"); }

Process spawn_hvltsd(Sandbox& box, const SpawnOptions& options) { return box.Spawn({Binary("hvltsd"), "-d"}, options); }

bool wait_for_hvltsd(const Sandbox& box, std::chrono::milliseconds timeout) {
    return wait_until(
        [&] { return hvltsd_pid(box) > 0 && tcp_listening(box, kRequestPort) && tcp_listening(box, kDevicePort); },
        timeout);
}

Process spawn_hvdm(Sandbox& box) { return box.Spawn({Binary("hvdm"), "x"}); }

bool wait_for_hvdm(Sandbox& box, std::chrono::milliseconds timeout) {
    // The bus name must belong to the very process in the PID file, so another owner of the name
    // does not count as ready.
    return wait_until([&] { return hvdm_pid(box) > 0 && box.NamePid(kDisplayManagerBusName) == hvdm_pid(box); },
                      timeout);
}

void in_sandbox_network(const Sandbox& box, const std::function<void()>& work) {
    // setns moves only the calling thread, so the work gets a thread of its own. If the namespace
    // cannot be entered, work is not called.
    std::thread worker([&] {
        const int ns = open(proc_of_init(box, "ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) return;
        close(ns);
        work();
    });
    worker.join();
}

namespace {

bool send_descriptor(int over, int fd) {
    // A stream socket carries a descriptor only along with real data, hence one byte whose value
    // is ignored.
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = room;
    message.msg_controllen = sizeof room;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    return sendmsg(over, &message, 0) == 1;
}

int receive_descriptor(int over) {
    char byte;
    iovec data{&byte, 1};
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = room;
    message.msg_controllen = sizeof room;
    // A result of 0 means the other end closed without sending. Close-on-exec is asked for here
    // because that flag does not travel with a descriptor.
    if (recvmsg(over, &message, MSG_CMSG_CLOEXEC) != 1) return -1;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS) return -1;
    int fd;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

}  // namespace

// Answers a connected socket that the caller must close, or -1. The connection is made under uid,
// which also serves as the group id.
int connect_tcp_as(const Sandbox& box, uid_t uid, int port) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    const std::string ns = proc_of_init(box, "ns/net");
    const pid_t child = fork();
    if (child == 0) {
        const int ns_fd = open(ns.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns_fd < 0 || setns(ns_fd, CLONE_NEWNET) != 0) _exit(1);
        // The group goes first: once the uid is given up, the right to change groups is gone.
        // Entering the namespace needs privilege too, so it comes earlier still.
        if (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(1);
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
        _exit(send_descriptor(pair[1], fd) ? 0 : 1);
    }
    // With this copy left open, a child that fails before sending would leave the receive below
    // waiting forever.
    close(pair[1]);
    const int fd = child > 0 ? receive_descriptor(pair[0]) : -1;
    close(pair[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return fd;
}

std::vector<int> children_of(const Sandbox& box, int parent) {
    std::vector<int> pids;
    for (const auto& entry : std::filesystem::directory_iterator(box.Path("/proc"))) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "status");
        bool child = false, zombie = false;
        for (std::string line; std::getline(file, line);) {
            if (line.rfind("PPid:", 0) == 0) child = atoi(line.c_str() + 5) == parent;
            if (line.rfind("State:", 0) == 0) zombie = line.find('Z') != std::string::npos;
        }
        // A zombie has already ended and only awaits its parent's wait, so it is left out.
        if (child && !zombie) pids.push_back(std::stoi(name));
    }
    return pids;
}

// Replaces a file already there; a failed copy throws.
void install_built_file(const Sandbox& box, const std::string& built, const std::string& inside_path) {
    const std::filesystem::path installed = box.Path(inside_path);
    std::filesystem::create_directories(installed.parent_path());
    std::filesystem::copy_file(built, installed, std::filesystem::copy_options::overwrite_existing);
}

void install_test_display_module(const Sandbox& box, const std::string& module) {
    install_built_file(box, module, "/usr/lib/sdm/module_test.so");
    box.WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
}

}  // namespace hvtest
