// The request server's settings as korrel.conf gives them.
#include <gtest/gtest.h>

#include "config/config_file.h"
#include "netapi_global.h"
#include "temp_dir.h"

namespace {

TEST(NetApiSettings, IdleTimeoutIsAPositiveNumberOfSecondsElseTheDefault) {
    struct Case {
        const char* file;  // nullptr: no korrel.conf at all
        long long seconds;
    };
    const Case cases[] = {
        {nullptr, 30},
        {"[devicelink]\nHandshakeLimit=128\n", 30},
        {"[netapi]\nIdleTimeout=5\n", 5},
        {"[netapi]\nIdleTimeout=0\n", 30},  // 0 would close every user connection at once
        {"[netapi]\nIdleTimeout=-3\n", 30},
        {"[netapi]\nIdleTimeout=soon\n", 30},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.file) write_text(dir.File("korrel.conf"), c.file);
        EXPECT_EQ(netapi_idle_timeout(configFileKorrel(dir.File("korrel.conf"))).count(), c.seconds)
            << (c.file ? c.file : "(no file)");
    }
}

}  // namespace
