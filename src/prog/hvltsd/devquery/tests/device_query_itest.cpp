// The daemon's identity query against hv-devsim across the sandbox's device
// network: the texts come from the simulated device, unchanged.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include "devquery/device_query.h"
#include "sim_sandbox.h"

namespace {

using namespace std::chrono_literals;

struct Row {
    const char* device;
    const char* version;  // after the query
    const char* name;
    bool ok;
};

TEST(DeviceQueryAgainstSimulator, IdentityComesFromTheDevice) {
    // The second row is a success without an identity: the version stays and the old name is
    // cleared. In the two fault rows the query fails, and both texts must stay as they were.
    const std::vector<Row> rows = {
        {"older:120@10.99.0.2,firmware=B1.2.3,name=back office", "KELD 120, B1.2.3", "back office", true},
        {"older:120@10.99.0.2,markers=0", "KELD 120", "", true},
        {"older:120@10.99.0.2,fault1=sequence:7", "KELD 120", "old", false},
        {"older:120@10.99.0.2,fault1=oversize:2000", "KELD 120", "old", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        hvtest::Sandbox box;
        hvtest::DeviceNetwork network(box, {"10.99.0.2"});
        hvtest::Process simulator = devsim::start_devsim(network, {"--device", row.device});

        // The query runs in another process, whose changes to its own strings are not seen here,
        // so the texts come back through a pipe.
        int texts[2];
        ASSERT_EQ(pipe(texts), 0);
        const int result = devsim::run_inside(box, [&] {
            close(texts[0]);
            std::string version = "KELD 120", name = "old";
            const bool ok = query_device_identity({inet_addr("10.99.0.2"), kKeldDiscoveryPort, 10s}, version, name);
            const std::string out = version + '\n' + name + '\n';
            // The result is 0 for an answered query, 1 for a failed one and 2 when the texts were
            // not written in full, which matches no row.
            return write(texts[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? (ok ? 0 : 1) : 2;
        });
        // While this end stays open the read loop below would never see the end of the data.
        close(texts[1]);
        std::string out;
        char buffer[256];
        for (ssize_t n; (n = read(texts[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
        close(texts[0]);

        EXPECT_EQ(result, row.ok ? 0 : 1);
        EXPECT_EQ(out, std::string(row.version) + '\n' + row.name + '\n');
        // The request must have arrived in the fault rows too, so that they fail because of the
        // reply and not for lack of one.
        EXPECT_NE(simulator.Stdout().find("received 21 10.99.0.1:"), std::string::npos) << simulator.Stdout();
    }
}

}  // namespace
