// The password check against real PAM stacks, under pam_wrapper: the helper
// program runs with a service folder of the test's own, and pam_matrix (or
// the test-only prompt module) stands in for the host's modules.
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

class PasswordCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        passdb_ = dir_.File("passdb");
        // bob may use only another service, so his account step fails.
        write_text(passdb_, "alice:secret:passwd\nbob:secret:sshd\n");
    }

    std::string MatrixStack(const std::string& options = "") const {
        std::string module = kMatrix + " passdb=" + passdb_ + options + "\n";
        return "auth required " + module + "account required " + module;
    }

    // The helper's exit status, or -1 when it did not exit normally.
    int Check(const std::string& stack, const char* user, const char* password) const {
        write_text(dir_.File("passwd"), stack);
        return run_under_pam_wrapper(HV_PAM_WRAPPER_LIBRARY, dir_.Path(),
                                     {hvtest::BuildTreePath(HV_PASSWORD_HELPER), user, password});
    }

    TempDir dir_;
    std::string passdb_;
};

TEST_F(PasswordCheckTest, CasesTable) {
    const std::string prompts = std::string("auth required ") + hvtest::BuildTreePath(HV_TEST_PAM_MODULE) +
                                " expect=secret\naccount required " + hvtest::BuildTreePath(HV_TEST_PAM_MODULE) + "\n";
    struct Case {
        const char* what;
        std::string stack;
        const char* user;
        const char* password;
        int expected;
    };
    const Case cases[] = {
        {"right password", MatrixStack(), "alice", "secret", 0},
        {"wrong password", MatrixStack(), "alice", "wrong", 2},
        {"unknown user", MatrixStack(), "nobody", "secret", 2},
        {"account step fails after authentication", MatrixStack(), "bob", "secret", 2},
        {"echo-on prompt", MatrixStack(" echo"), "alice", "secret", 2},
        {"informational texts need no answer", MatrixStack(" verbose"), "alice", "secret", 0},
        {"two prompts each get the password", prompts, "alice", "secret", 0},
        {"two prompts, wrong password", prompts, "alice", "wrong", 2},
        {"module that cannot load", "auth required " + dir_.File("pam_missing.so") + "\n", "alice", "secret", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Check(c.stack, c.user, c.password), c.expected) << c.what;
}

}  // namespace
