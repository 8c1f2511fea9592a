// The check value's salt must be random: when the kernel gives no random
// bytes the device gives up its handshake instead of salting with zeros.
#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "session_crypt.h"

namespace {

// Makes every getrandom of this process fail with ENOSYS.
bool refuse_getrandom() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

TEST(CheckValueSalt, NoRandomBytesFailsInsteadOfAFixedSalt) {
    wyx::SessionCryptState state{};
    linkwire::ClientDescriptor descriptor{};
    ASSERT_EQ(wyx::make_check_value(descriptor, state), 0) << "random bytes are there";

    // In a child, so that the filter stays there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!refuse_getrandom()) _exit(2);
        linkwire::ClientDescriptor unsalted{};
        const int result = wyx::make_check_value(unsalted, state);
        bool untouched = true;
        for (uint8_t byte : unsalted.check_value) untouched = untouched && byte == 0;
        _exit(result == -1 && untouched ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no seccomp filter; 1: a check value without random salt";
}

}  // namespace
