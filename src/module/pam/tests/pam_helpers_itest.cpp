// The helpers that reach the system, run in forked children inside a
// sandbox: its own mount namespace (step 1 of make_private_mounts marks the
// caller's whole tree shared, which must never happen to the host's) and
// its own /etc with the test accounts alice (1001) and svc (999).
#include <grp.h>
#include <gtest/gtest.h>
#include <security/pam_appl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "pam_helpers.h"
#include "sandbox.h"

namespace {

using namespace std::chrono_literals;

// Runs the helpers in throwaway children, because they change the mount namespace and the user ids
// of the calling process. InBox forks inside the sandbox, lets the child build one line of text
// and brings it back through a pipe; the parent then makes the assertions, as a failed expectation
// in the child would not reach the test's result. The functions below give the children a PAM
// handle and read their namespace and mount state from /proc.
class HelpersInSandbox : public ::testing::Test {
protected:
    // What `work` answers, run in a child inside the sandbox.
    std::string InBox(const std::function<std::string()>& work) {
        int fds[2];
        if (pipe(fds) != 0) return "(no pipe)";
        const pid_t child = box_.Fork();
        if (child == 0) {
            close(fds[0]);
            const std::string answer = work();
            // _exit leaves without running the destructors and exit handlers copied from the test
            // process, which belong to the parent.
            _exit(write(fds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 1);
        }
        // The parent has to drop its own writing end first, or the read loop below would never see
        // the end of the data.
        close(fds[1]);
        std::string answer;
        char buffer[512];
        // Reading to the end comes before waitpid: a child whose answer fills the pipe would block
        // in write while the parent waited for it to exit.
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
        close(fds[0]);
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) return "(no child)";
        return answer;
    }

    hvtest::Sandbox box_;
};

// An error as the answer makes a prompt fail at once instead of waiting for input.
int no_conversation(int, const pam_message**, pam_response**, void*) { return PAM_CONV_ERR; }

// A PAM handle of a service nothing configures, for the helpers' logging.
pam_handle_t* handle_for(const char* user) {
    static pam_conv conversation = {no_conversation, nullptr};
    pam_handle_t* pamh = nullptr;
    return pam_start("hv-helpers-test", user, &conversation, &pamh) == PAM_SUCCESS ? pamh : nullptr;
}

std::string own_namespace() {
    // readlink writes no terminator, so one zero byte is kept back. The link text names the
    // namespace by its inode number, so two equal texts mean the same namespace.
    char link[64] = {};
    return readlink("/proc/self/ns/mnt", link, sizeof link - 1) > 0 ? link : "";
}

// The propagation fields of the topmost mount on "/".
std::string root_propagation() {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string found;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options;
        fields >> id >> parent >> device >> root >> point >> options;
        if (point != "/") continue;
        // A later line for "/" lies on top of the earlier one, so the fields found so far are
        // dropped. What follows the options, up to the lone "-", is the propagation: "master:1 -
        // ext4" yields "master:1 ".
        found.clear();
        for (std::string field; fields >> field && field != "-";) found += field + " ";
    }
    return found;
}

TEST_F(HelpersInSandbox, PrivateMountsGiveANamespaceThatFollowsTheHost) {
    const std::string answer = InBox([] {
        const std::string before = own_namespace();
        pam_handle_t* pamh = handle_for("alice");
        if (!make_private_mounts(pamh)) return std::string("failed");
        std::string result = own_namespace() != before ? "new namespace; " : "same namespace; ";
        return result + root_propagation();
    });
    // A slave mount receives the host's later mounts and passes none back. mountinfo shows that as
    // "master:N", while "shared:N" would mean the session's mounts could spread.
    EXPECT_EQ(answer.rfind("new namespace; master:", 0), 0u) << answer;
    EXPECT_EQ(answer.find("shared:"), std::string::npos) << "the new root is a slave only: " << answer;
}

TEST_F(HelpersInSandbox, PrivateMountsWithoutTheRightFailAtTheFirstStepAndSayWhy) {
    const std::string answer = InBox([] {
        pam_handle_t* pamh = handle_for("alice");
        // Groups go first and the user id last, since a process that has given up root may no
        // longer change its groups.
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
            return std::string("cannot drop rights");
        }
        const std::string before = own_namespace();
        const bool made = make_private_mounts(pamh);
        return std::string(made ? "made" : "refused") + (own_namespace() == before ? "" : " but moved");
    });
    EXPECT_EQ(answer, "refused");
    EXPECT_TRUE(box_.WaitForLog(
        [](const hvtest::SyslogRecord& r) {
            return r.message.find("Failed to mark / shared: Operation not permitted") != std::string::npos;
        },
        20s));
}

TEST_F(HelpersInSandbox, AccountLookups) {
    const std::string answer = InBox([] {
        std::ostringstream out;
        for (const char* user : {"alice", "bob", "svc", "no-such-user", "", static_cast<const char*>(nullptr)}) {
            out << (user ? user : "(null)") << "=" << uid_of_user(user) << " ";
        }
        pam_handle_t* pamh = handle_for("bob");
        const passwd* entry = pam_user_passwd(pamh);
        out << "pam:" << (entry ? entry->pw_dir : "none") << " ";
        // The name is changed on the same handle, so the second lookup shows that the helper reads
        // PAM_USER at each call.
        pam_set_item(pamh, PAM_USER, "no-such-user");
        out << "pam:" << (pam_user_passwd(pamh) ? "found" : "none");
        return out.str();
    });
    EXPECT_EQ(answer, "alice=1001 bob=1002 svc=999 no-such-user=-1 =-1 (null)=-1 pam:/home/bob pam:none");
}

}  // namespace
