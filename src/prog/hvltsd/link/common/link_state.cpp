#include "link/common/link_state.h"

LinkState g_link_state;

std::mutex& LinkSendLock() {
    static std::mutex lock;
    return lock;
}
