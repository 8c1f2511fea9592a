// A station's automatic log-in through the station API against a real PAM
// stack: the probe runs under pam_wrapper with pam_matrix standing in for the
// host's modules of the service "passwd".
#include <gtest/gtest.h>

#include <string>

#include "build_tree.h"
#include "pam_wrapper_env.h"
#include "temp_dir.h"

namespace {

// Runs the log-in probe as a child process against a private PAM service, then judges it by its
// exit status and by the autologin.conf it leaves in the test's directory. SetUp has to finish
// before a run, because it writes the service file and the password database that the file names.
// Status 0 stands for an accepted password and 1 for a refused one.
class StationTrayAutoLogin : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string module = std::string(HV_PAM_MODULE_DIR) + "/pam_matrix.so passdb=" + dir_.File("passdb");
        write_text(dir_.File("passdb"), "alice:secret:passwd\n");
        write_text(dir_.File("passwd"), "auth required " + module + "\naccount required " + module + "\n");
    }

    int Run(const char* user, const char* password) {
        return run_under_pam_wrapper(HV_PAM_WRAPPER_LIBRARY, dir_.Path(),
                                     {hvtest::BuildTreePath(HV_STATION_AUTOLOGIN_PROBE), dir_.Path(), user, password},
                                     dir_.File("probe.log"));
    }

    TempDir dir_;
};

TEST_F(StationTrayAutoLogin, AcceptedPasswordEnablesTheStationsUser) {
    ASSERT_EQ(Run("alice", "secret"), 0) << read_text(dir_.File("probe.log"));
    const std::string conf = read_text(dir_.File("autologin.conf"));
    EXPECT_NE(conf.find("[P-77]\nAutologinUser=alice\nAutologinEnable=true\n"), std::string::npos) << conf;
    EXPECT_EQ(conf.find("secret"), std::string::npos) << "the password is never stored";
}

TEST_F(StationTrayAutoLogin, RefusedPasswordWritesNothing) {
    struct Case {
        const char* user;
        const char* password;
    };
    // Mallory comes with alice's password, so a check that looked at the password without the user
    // would be caught here.
    for (const Case c : {Case{"alice", "wrong"}, Case{"mallory", "secret"}, Case{"alice", ""}}) {
        EXPECT_EQ(Run(c.user, c.password), 1) << c.user << "/" << c.password << read_text(dir_.File("probe.log"));
        EXPECT_FALSE(file_exists(dir_.File("autologin.conf")));
    }
}

}  // namespace
