// Test driver: runs a script of mount manager calls, given as arguments, on
// the daemon's own manager (fixed paths) and prints what the test checks.
//
//   mount DEVICE LABEL TYPE USER OWNER   unmount PATH      unmount-session ID
//   login ID USER                        logout ID         owner SYSFS-PATH
//   list                                 write FILE TEXT   mountinfo DIR
//   stat PATH                            rename FROM TO    symlink TARGET LINK
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "sys/log.h"
#include "usb/usb_mount_manager.h"

namespace {

void list(const UsbMountManager& manager) {
    for (const mountpoint& r : manager.Records()) {
        printf("record %s|%s|%s|%s|%d|%s|%s|%s\n", r.mount_dir.c_str(), r.label.c_str(), r.device.c_str(),
               r.fs_type.c_str(), r.owner, r.read_only ? "ro" : "rw", r.user.c_str(),
               r.pending ? "pending" : "mounted");
    }
}

// The mount options of the file system mounted on `dir`, from this namespace's table.
void mountinfo(const std::string& dir) {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        char id[32], parent[32], devno[32], root[4096], point[4096], options[4096];
        if (sscanf(line.c_str(), "%31s %31s %31s %4095s %4095s %4095s", id, parent, devno, root, point, options) == 6 &&
            dir == point) {
            printf("mountinfo %s\n", options);
            return;
        }
    }
    printf("mountinfo none\n");
}

void stat_path(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        printf("stat none\n");
    } else {
        printf("stat %u %u %o\n", info.st_uid, info.st_gid, info.st_mode & 07777);
    }
}

}  // namespace

int main(int argc, char** argv) {
    log_open("hvltsd", false, LOG_LEVEL_VERBOSE);
    UsbMountManager manager;
    auto arg = [&](int& i) -> std::string {
        if (i >= argc) {
            fprintf(stderr, "missing argument\n");
            exit(2);
        }
        return argv[i++];
    };
    for (int i = 1; i < argc;) {
        std::string command = arg(i);
        if (command == "mount") {
            std::string device = arg(i), label = arg(i), type = arg(i), user = arg(i);
            manager.Mount(device, label, type, user, atoi(arg(i).c_str()));
        } else if (command == "unmount") {
            manager.Unmount(arg(i));
        } else if (command == "unmount-session") {
            manager.UnmountSession(atoi(arg(i).c_str()));
        } else if (command == "login") {
            int station = atoi(arg(i).c_str());
            manager.UserChanged(station, arg(i), true);
        } else if (command == "logout") {
            manager.UserChanged(atoi(arg(i).c_str()), "", false);
        } else if (command == "owner") {
            printf("owner %d\n", manager.FindOwnerSession(arg(i)));
        } else if (command == "list") {
            list(manager);
        } else if (command == "write") {
            std::string file = arg(i);
            std::ofstream(file) << arg(i);
        } else if (command == "mountinfo") {
            mountinfo(arg(i));
        } else if (command == "stat") {
            stat_path(arg(i));
        } else if (command == "rename") {
            std::string from = arg(i);
            if (rename(from.c_str(), arg(i).c_str()) != 0) perror("rename");
        } else if (command == "symlink") {
            std::string target = arg(i);
            if (symlink(target.c_str(), arg(i).c_str()) != 0) perror("symlink");
        } else {
            fprintf(stderr, "unknown command %s\n", command.c_str());
            return 2;
        }
        fflush(stdout);
    }
    return 0;
}
