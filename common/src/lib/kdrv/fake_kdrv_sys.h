// A recording, scriptable stand-in for the driver nodes, installed into the
// module's system-call table for the life of the object.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kdrv/kdrv_sys.h"

class FakeKdrvSys {
public:
    struct Call {
        std::string op;  // "open", "ioctl", "close"
        std::string path;
        int fd = -1;
        unsigned long request = 0;
        unsigned long argument = 0;
        int access_mode = 0;  // O_ACCMODE part of the open flags
    };

    FakeKdrvSys();
    ~FakeKdrvSys();

    // Nodes that exist and open.
    std::set<std::string> nodes;
    // Answer of an ioctl by request; missing requests answer 0. The handler
    // may fill the argument's record.
    std::map<unsigned long, std::function<int(unsigned long argument)>> answers;

    std::vector<Call> calls;
    std::vector<Call> Ioctls() const;
    int OpenDescriptors() const { return static_cast<int>(open_.size()); }

private:
    static FakeKdrvSys* current_;
    static int Open(const char* path, int flags);
    static int Ioctl(int fd, unsigned long request, unsigned long argument);
    static int Close(int fd);
    static int Access(const char* path, int mode);

    std::map<int, std::string> open_;
    int next_fd_ = 100;
    const KdrvSysOps* previous_;
};
