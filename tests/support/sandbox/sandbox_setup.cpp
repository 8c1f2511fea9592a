/*
 * Prepares the calling process's mount and network namespaces and starts the two background
 * services of the sandbox. setup_filesystem has to come first: the syslog capture and the bus keep
 * their files in kStateDir and bind their sockets below the "/dev" and "/run" that it mounts. Both
 * start functions fork, return the child's pid to the caller and leave that child running. A step
 * that fails in the calling process ends in fail(), which throws, while the forked children leave
 * through _exit and so never unwind into the caller's code.
 */
#include "sandbox_setup.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace sandbox {
namespace {

// Reads errno, so it has to be called before anything else can change it; a caller whose failure
// sets no errno assigns one first.
[[noreturn]] void fail(const std::string& step) { throw std::runtime_error(step + ": " + strerror(errno)); }

// `source` and `type` may be null, as for bind mounts and propagation changes, where the kernel
// ignores them.
void do_mount(const char* source, const char* target, const char* type, unsigned long flags,
              const char* data = nullptr) {
    if (mount(source, target, type, flags, data) != 0) fail(std::string("mount ") + target);
}

// A folder that already exists is accepted and gets the mode too. The chmod is needed because
// mkdir cuts the mode by the umask: 01777 under umask 022 would come out without write permission
// for group and others.
void make_dir(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) fail("mkdir " + path);
    chmod(path.c_str(), mode);
}

// A writable copy-on-write view of a host folder; writes stay in the sandbox.
void overlay(const std::string& target, const std::string& scratch) {
    // The last path component names the layer folders, so "/etc" gets "etc-upper" and "etc-work"
    // in the scratch folder. Two targets that end in the same component would share them.
    std::string name = fs::path(target).filename();
    std::string upper = scratch + "/" + name + "-upper";
    std::string work = scratch + "/" + name + "-work";
    make_dir(upper, 0755);
    make_dir(work, 0755);
    // Overlayfs wants the upper and work folders on one filesystem, which a common scratch folder
    // ensures. The target serves as lower layer and mount point at once: it is looked up before
    // the new mount covers it. The paths go into a comma-separated option string, so they must
    // hold no comma or colon.
    std::string options = "lowerdir=" + target + ",upperdir=" + upper + ",workdir=" + work;
    do_mount("hv-overlay", target.c_str(), "overlay", 0, options.c_str());
}

void tmpfs(const char* target, const char* mode) {
    std::string options = std::string("mode=") + mode;
    do_mount("hv-tmpfs", target, "tmpfs", MS_NOSUID | MS_NODEV, options.c_str());
}

// Must run while the host's "/dev" is still reachable at `host_dev` and "/dev" is already the new
// tmpfs, or the placeholder would be created in the wrong place.
void bind_node(const std::string& host_dev, const std::string& name) {
    std::string source = host_dev + "/" + name;
    std::string target = "/dev/" + name;
    struct stat info {};
    if (lstat(source.c_str(), &info) != 0) return;  // not on this machine
    // A bind mount of a node needs an existing file to sit on. The mode of this empty placeholder
    // does not matter, since the bound node covers it.
    int fd = open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) fail("create " + target);
    close(fd);
    // The bind inherits the read-only flag set on the host's mounts, but that flag does not stop
    // writes to a device, so "/dev/null" still takes output.
    do_mount(source.c_str(), target.c_str(), nullptr, MS_BIND);
}

// The sandbox's own /dev: only the nodes programs need, so nothing made
// there appears on the host's devtmpfs.
void setup_dev(const std::string& scratch) {
    std::string host_dev = scratch + "/host-dev";
    make_dir(host_dev, 0755);
    // The next mount hides the host's nodes, so they are first made reachable at a second place.
    do_mount("/dev", host_dev.c_str(), nullptr, MS_BIND | MS_REC);
    // Mounted without the tmpfs() helper, which would add MS_NODEV.
    do_mount("hv-tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=755");
    for (const char* node : {"null", "zero", "full", "random", "urandom", "tty", "loop-control"}) {
        bind_node(host_dev, node);
    }
    for (int i = 0; i < 8; ++i) bind_node(host_dev, "loop" + std::to_string(i));
    make_dir("/dev/pts", 0755);
    // A new devpts instance keeps the sandbox's terminals apart from the host's. The "ptmx" node
    // inside it has no permissions by default, hence ptmxmode; the link below makes programs that
    // open "/dev/ptmx" reach this instance.
    do_mount("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC, "newinstance,ptmxmode=0666,mode=0620");
    symlink("pts/ptmx", "/dev/ptmx");
    make_dir("/dev/shm", 01777);
    tmpfs("/dev/shm", "1777");
    // These links are resolved when used, so they can be made before the new "/proc" is mounted.
    symlink("/proc/self/fd", "/dev/fd");
    symlink("/proc/self/fd/0", "/dev/stdin");
    symlink("/proc/self/fd/1", "/dev/stdout");
    symlink("/proc/self/fd/2", "/dev/stderr");
    // Detaches the host's whole "/dev" tree in one call, submounts included. The nodes bound above
    // are mounts of their own and stay.
    umount2(host_dev.c_str(), MNT_DETACH);
}

// A copy of the mounts at and below `path`, with their own flags, not yet
// attached anywhere.
int clone_tree(const std::string& path) {
    // The copy lives as long as the descriptor: closing it before attach_tree has placed it would
    // drop the mounts.
    int fd = open_tree(AT_FDCWD, path.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE);
    if (fd < 0) fail("copy the mounts of " + path);
    return fd;
}

// Takes over `fd`. The empty source path with MOVE_MOUNT_F_EMPTY_PATH means the tree behind the
// descriptor itself; once attached it no longer needs the descriptor.
void attach_tree(int fd, const std::string& target) {
    if (move_mount(fd, "", AT_FDCWD, target.c_str(), MOVE_MOUNT_F_EMPTY_PATH) != 0) fail("mount at " + target);
    close(fd);
}

// Every host mount, in this mount namespace only: a test that writes through
// a wrong path gets EROFS instead of changing the host. The sandbox's own
// mounts, made afterwards, are writable.
void make_host_read_only() {
    // The flag is set on the mounts, not on the filesystems behind them, so the same filesystems
    // stay writable through the host's own mounts.
    mount_attr attributes{};
    attributes.attr_set = MOUNT_ATTR_RDONLY;
    if (mount_setattr(AT_FDCWD, "/", AT_RECURSIVE, &attributes, sizeof attributes) != 0)
        fail("make the host's mounts read-only");
}

void append_lines(const char* file, const auto& lines) {
    std::ofstream out(file, std::ios::app);
    for (const char* line : lines) out << line << "\n";
    // A failed open leaves the stream in an error state, so this one check covers opening as well
    // as writing.
    if (!out.flush()) fail(std::string("append to ") + file);
}

// Needs the layer over "/etc" in place, so that the lines go to the sandbox's copy of the files.
void add_test_users() {
    append_lines("/etc/passwd", kTestUsers);
    append_lines("/etc/group", kTestGroups);
}

}  // namespace

void setup_filesystem(const std::vector<std::string>& keep, const std::string& sys_tree) {
    // Mount points are often shared with the host's namespace, and the mounts below would then
    // show up there too. The caller must already be in a mount namespace of its own.
    do_mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE);
    // Copies taken before the host's mounts turn read-only and before the
    // mounts below hide them: they keep the host's own flags, so a kept
    // folder stays writable.
    int sys_fd = sys_tree.empty() ? -1 : clone_tree(sys_tree);
    // Paths are resolved now, while links in them still lead where they do on the host; later the
    // folders that hold those links may be covered.
    std::vector<std::pair<int, std::string>> kept;
    for (const std::string& path : keep) kept.emplace_back(clone_tree(path), fs::canonical(path).string());
    make_host_read_only();
    // Comes before the layers, because their upper and work folders live in kStateDir on this
    // tmpfs.
    tmpfs("/run", "755");
    make_dir(kStateDir, 0755);
    std::string scratch = std::string(kStateDir) + "/layers";
    // Closed to other users, so the sandbox's unprivileged programs cannot reach the layers behind
    // the mounted folders.
    make_dir(scratch, 0700);
    // Every host folder a program or a test may write (useradd -m, a root
    // program's dot files) gets a layer of its own, so nothing lands on the host.
    for (const char* folder : kLayeredFolders) {
        if (fs::is_directory(folder)) overlay(folder, scratch);
    }
    // Follows the layers: an overlay mounted on "/var" afterwards would hide "/var/tmp".
    tmpfs("/tmp", "1777");
    tmpfs("/var/tmp", "1777");
    tmpfs("/home", "755");
    add_test_users();
    make_dir("/run/lock", 01777);
    make_dir("/run/dbus", 0755);
    setup_dev(scratch);
    // Attached after the fresh folders so that these do not cover them. A build tree below
    // "/home", for example, has its path made anew on the empty tmpfs and is then mounted there.
    // An error in making the path is ignored because attach_tree then fails and reports it.
    for (const auto& [fd, path] : kept) {
        std::error_code ignored;
        fs::create_directories(path, ignored);
        attach_tree(fd, path);
    }
    if (sys_fd >= 0) attach_tree(sys_fd, "/sys");
    // A proc mount shows the PID namespace of the process that mounts it, so the caller must
    // already be inside the sandbox's.
    do_mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC);
}

void bring_up_loopback() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail("socket for loopback");
    ifreq request{};
    strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) fail("read loopback flags");
    // Added to the flags just read, since the call below replaces the whole set.
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) fail("bring loopback up");
    close(fd);
}

namespace {

// glibc sends "<PRI>Mmm dd hh:mm:ss ident[pid]: text"; keep it whole, one
// message a line, without trailing newlines.
std::string one_line(const char* data, size_t size) {
    // Trailing newlines and NULs go and inner newlines turn into spaces, so "a\nb\n" becomes "a b"
    // and a record cannot spread over two lines of the log.
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\0')) line.pop_back();
    for (char& c : line) {
        if (c == '\n') c = ' ';
    }
    return line;
}

[[noreturn]] void capture_loop(int socket_fd, bool echo) {
    FILE* out = fopen(kSyslogFile, "ae");
    if (!out) _exit(1);
    char buffer[8192];
    for (;;) {
        // One datagram is one message; what exceeds the buffer is cut off by recv.
        ssize_t n = recv(socket_fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            _exit(1);
        }
        std::string line = one_line(buffer, static_cast<size_t>(n));
        fprintf(out, "%s\n", line.c_str());
        // Flushed per message, so a test that polls the file sees the line without waiting for a
        // full buffer.
        fflush(out);
        // "<14>tag: text" is shown as "tag: text". Without a '>' the find gives npos, and adding 1
        // wraps to 0, so the whole line is shown.
        if (echo) {
            // Readable on a terminal: drop the "<PRI>" part.
            size_t start = line[0] == '<' ? line.find('>') + 1 : 0;
            printf("%s\n", line.c_str() + start);
            fflush(stdout);
        }
    }
}

}  // namespace

pid_t start_syslog_capture(bool echo_to_stdout) {
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail("syslog socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, "/dev/log", sizeof address.sun_path - 1);
    // Bound before the fork, so programs can log as soon as this function returns; messages wait
    // in the socket until the child reads them.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind /dev/log");
    chmod("/dev/log", 0666);  // every user's programs log
    // Creates the log empty, so a reader that comes before the first message finds a file.
    std::ofstream(kSyslogFile).flush();
    pid_t child = fork();
    if (child < 0) fail("fork syslog capture");
    if (child == 0) {
        setsid();  // away from the terminal's Ctrl-C: the last lines still arrive
        capture_loop(fd, echo_to_stdout);
    }
    close(fd);
    return child;
}

namespace {

// In a bus policy the last matching rule wins. The default therefore first denies owning names and
// calling methods, then allows calls to the bus itself, and the included folder comes at the end
// so that its files can open up more.
std::string bus_config(const std::string& policy_dir) {
    std::string config = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <auth>EXTERNAL</auth>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Properties"/>
    <deny send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"
          send_member="UpdateActivationEnvironment"/>
  </policy>
)";
    if (!policy_dir.empty()) config += "  <includedir>" + policy_dir + "</includedir>\n";
    config += "</busconfig>\n";
    return config;
}

}  // namespace

pid_t start_system_bus(const std::string& policy_dir) {
    std::string config_path = std::string(kStateDir) + "/system-bus.conf";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // daemon starts.
    std::ofstream(config_path) << bus_config(policy_dir);
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) fail("pipe for the bus");
    pid_t child = fork();
    if (child < 0) fail("fork dbus-daemon");
    if (child == 0) {
        setsid();
        sigset_t none;
        sigemptyset(&none);
        // A blocked-signal mask survives exec; without the reset the daemon could inherit blocked
        // signals, SIGTERM for instance, from the caller.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(ready[1], 3);  // dup2 clears close-on-exec
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        std::string errors = std::string(kStateDir) + "/dbus-daemon.log";
        int error_log = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (error_log >= 0) dup2(error_log, 2);
        std::string config_option = "--config-file=" + config_path;
        // With --nofork the daemon keeps the pid of this child, which is the one returned to the
        // caller.
        execlp("dbus-daemon", "dbus-daemon", config_option.c_str(), "--nofork", "--nopidfile", "--print-address=3",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this end still open here, a daemon that dies early would not give end-of-file, and the
    // poll would run its full 10 seconds.
    close(ready[1]);
    // The daemon prints its address once it listens.
    pollfd waiting{ready[0], POLLIN, 0};
    char address[512];
    ssize_t n = poll(&waiting, 1, 10000) > 0 ? read(ready[0], address, sizeof address) : -1;
    close(ready[0]);
    if (n <= 0) {
        // End-of-file sets no errno, so a fixed value is given for fail() to report.
        errno = ETIMEDOUT;
        fail("start dbus-daemon");
    }
    return child;
}

}  // namespace sandbox
