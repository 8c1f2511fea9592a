// The PAM test program under pam_wrapper in a sandbox, with pam_wrapper's
// own test modules in one service file: what the modules of the project
// later add their lines to.
#include <gtest/gtest.h>

#include "build_tree.h"
#include "pam_harness.h"

using namespace hvtest;

namespace {

using Results = std::vector<std::pair<std::string, int>>;

class PamHarness : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(box_.WriteFile(std::string(kPamServiceDir) + "/passdb", "alice:secret:hvtest\n"));
    }

    // pam_set_items takes items from the environment, pam_get_items puts
    // them into the PAM environment, pam_matrix checks the password.
    static std::string Service() {
        const std::string matrix = pam_wrapper_module("pam_matrix.so") + " passdb=" + kPamServiceDir + "/passdb\n";
        return "auth required " + pam_wrapper_module("pam_set_items.so") + "\n" +  //
               "auth required " + matrix +                                         //
               "auth required " + pam_wrapper_module("pam_get_items.so") + "\n" +  //
               "account required " + matrix +                                      //
               "session required " + pam_wrapper_module("pam_get_items.so") + "\n";
    }

    Sandbox box_;
};

TEST_F(PamHarness, RunsTheEntriesAndShowsItemsAndEnvironment) {
    PamHarnessCall call{.service_text = Service(),
                        .entries = {"authenticate", "acct_mgmt", "open_session", "close_session"},
                        .user = "alice",
                        .display = ":5",
                        .password = "secret",
                        .env = {"PAM_RHOST=terminal.example"}};
    PamHarnessRun run = run_pam_harness(box_, call);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.results, (Results{{"authenticate", 0}, {"acct_mgmt", 0}, {"open_session", 0}, {"close_session", 0}}))
        << run.out;
    EXPECT_EQ(run.items.at("PAM_USER"), "alice");
    EXPECT_EQ(run.items.at("PAM_XDISPLAY"), ":5");
    EXPECT_EQ(run.items.at("PAM_RHOST"), "terminal.example");
    EXPECT_EQ(run.env["PAM_RHOST"], "terminal.example") << run.out;
}

TEST_F(PamHarness, FailuresAndRepeatedRounds) {
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        int rounds;
        Results results;
    };
    const Case cases[] = {
        {"wrong password", "alice", "guess", 1, {{"authenticate", 7}}},
        {"unknown user", "mallory", "secret", 1, {{"authenticate", 7}}},
        {"two rounds in one process", "alice", "secret", 2, {{"authenticate", 0}, {"authenticate", 0}}},
    };
    for (const Case& c : cases) {
        PamHarnessCall call{.service_text = Service(),
                            .entries = {"authenticate"},
                            .user = c.user,
                            .password = c.password,
                            .rounds = c.rounds};
        const PamHarnessRun run = run_pam_harness(box_, call);
        EXPECT_EQ(run.status, 0) << c.what << run.err;
        EXPECT_EQ(run.results, c.results) << c.what << ": " << run.out;
        EXPECT_EQ(run.items.count("PAM_XDISPLAY"), 0u) << c.what;
    }
}

// A module with RPCProxy, unloaded at each pam_end and loaded again, in a
// process with no daemon on the bus: every round answers, and the bus error
// is logged at the module's entry (pam_wrapper logs to standard error)
// instead of leaving it.
TEST_F(PamHarness, ModuleWithTheDaemonClientSurvivesRoundsAndBusErrors) {
    const std::string service = std::string("auth required ") + hvtest::BuildTreePath(HV_RPC_TEST_MODULE) + "\n";
    const std::string bus_error = "pam_sm_authenticate failed: The name com.Halvermoot.TerminalServer was not provided";
    struct Case {
        const char* what;
        std::vector<std::string> env;
        int code;
        size_t errors_logged;
    };
    const Case cases[] = {
        {"no display: no call", {}, 10, 0},   // PAM_USER_UNKNOWN
        {"no daemon", {"DISPLAY=:5"}, 9, 3},  // PAM_AUTHINFO_UNAVAIL
    };
    for (const Case& c : cases) {
        const PamHarnessRun run = run_pam_harness(
            box_, {.service_text = service, .entries = {"authenticate"}, .user = "alice", .env = c.env, .rounds = 3});
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.out << run.err;
        EXPECT_EQ(run.results, (Results(3, {"authenticate", c.code}))) << c.what << ": " << run.out;
        size_t logged = 0;
        for (size_t at = run.err.find(bus_error); at != std::string::npos; at = run.err.find(bus_error, at + 1)) {
            ++logged;
        }
        EXPECT_EQ(logged, c.errors_logged) << c.what << ": " << run.err;
    }
}

}  // namespace
