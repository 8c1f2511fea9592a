// The link's automatic log-in decision against a real PAM stack under
// pam_wrapper: pam_matrix holds the one account of the service "passwd".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "build_tree.h"
#include "pam_wrapper_env.h"
#include "temp_dir.h"

namespace {

const std::string kMatrix = std::string(HV_PAM_MODULE_DIR) + "/pam_matrix.so";
constexpr const char* kStation = "P-4936";

// Each test gets its own account file, PAM service file and run-time folder in a temporary folder,
// so nothing depends on the machine's accounts.
class AutologinDecision : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string passdb = dir_.File("passdb");
        // The third field ties the account to the service "passwd", which is the name of the
        // service file written next. The two names have to agree.
        write_text(passdb, "alice:secret:passwd\n");
        const std::string module = kMatrix + " passdb=" + passdb + "\n";
        write_text(dir_.File("passwd"), "auth required " + module + "account required " + module);
        ASSERT_EQ(mkdir(RuntimeDir().c_str(), 0700), 0);
    }

    std::string RuntimeDir() const { return dir_.File("lts"); }
    std::string RuntimeFile() const { return RuntimeDir() + "/" + kStation + ".autologin"; }

    // The probe's exit status and what it logged.
    std::pair<int, std::string> Decide(const char* user, const char* password) {
        // pam_wrapper works by being preloaded, so the decision runs in a program of its own. Only
        // its exit status and log file come back; the run-time file is read separately.
        const std::string log = dir_.File("log");
        const int status = run_under_pam_wrapper(
            HV_PAM_WRAPPER_LIBRARY, dir_.Path(),
            {hvtest::BuildTreePath(HV_AUTOLOGIN_PROBE), kStation, user, password, RuntimeDir(), dir_.Path()}, log);
        return {status, read_text(log)};
    }

    TempDir dir_;
};

TEST_F(AutologinDecision, RunTimeFileFollowsWhatTheDeviceSent) {
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        const char* file;  // null: no run-time file
        const char* log;   // null: nothing in particular
    };
    // Only the right password enables the log-in. An empty password still preselects the user but
    // proves nothing, so it leaves the log-in disabled; the other cases leave no file.
    const Case cases[] = {
        {"right password", "alice", "secret", "[P-4936]\nAutologinUser=alice\nAutologinEnable=true\n",
         "INFO: [P-4936] Autologin for user alice"},
        {"wrong password", "alice", "wrong", nullptr, "INFO: [P-4936] Invalid password for user alice"},
        {"unknown user", "mallory", "secret", nullptr, "Invalid password for user mallory"},
        {"no password: only preselected", "alice", "",
         "[P-4936]\nAutologinUser=alice\nAutologinEnable=false\nPreselectedUser=true\n", nullptr},
        {"no user", "", "secret", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A file left from the station's last connection must not survive.
        write_text(RuntimeFile(), "[P-4936]\nAutologinUser=old\nAutologinEnable=true\n");
        // If the old file were kept, a refused check would still look like an enabled log-in for
        // "old".
        const auto [status, log] = Decide(c.user, c.password);
        EXPECT_EQ(status, 0) << c.what << ": the password copy is wiped";
        if (c.file) {
            EXPECT_EQ(read_text(RuntimeFile()), c.file) << c.what;
        } else {
            EXPECT_NE(access(RuntimeFile().c_str(), F_OK), 0) << c.what;
        }
        if (c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << c.what << "\n" << log;
        }
        // Three of the five cases send this word as the password, and they end differently:
        // accepted, refused, and no user to check.
        EXPECT_EQ(log.find("secret"), std::string::npos) << c.what << ": the password is never logged";
    }
}

}  // namespace
