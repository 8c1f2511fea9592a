// The set-profile request as a device receives it: both forms (340 bytes,
// and 408 with a mode list) are sent to the simulated device in the
// sandbox's device network, which accepts them, and the bytes it logs are
// the bytes the profile built.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clientlib/keld_replies.h"
#include "clientlib/keld_requests.h"
#include "clientlib/qt/connection_profile.h"
#include "sim_sandbox.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kDevice = "10.99.0.2";
constexpr const char* kSentFile = "/tmp/sent-requests";

std::string hex_of(const Bytes& bytes) {
    std::string hex;
    for (std::uint8_t b : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

// Sends `request` to the device and waits up to 10 s for one answer.
Bytes ask_device(const Bytes& request) {
    const auto answers = devsim::ask(request, kDevice, kKeldDevicePort, 1);
    return answers.empty() ? Bytes{} : answers.front().bytes;
}

std::uint16_t sequence_of(const Bytes& request) { return static_cast<std::uint16_t>(request[18] | request[19] << 8); }

KeldProfile sample_profile() {
    KeldProfile profile;
    profile.SetDefaults(1);
    profile.Name = "lab";
    profile.UserName = "ann";
    profile.Domain = "LAB";
    profile.Program = "/usr/bin/xterm";
    profile.server_address = inet_addr("10.99.0.1");
    return profile;
}

// In the sandbox: learns the device's identity words from its answer to a
// probe, sends both forms, checks that each is accepted, and writes the hex
// of what was sent, one line per request.
int send_both_forms() {
    const Bytes probe_answer = ask_device(keld_build_probe(kKeldSeqDiscovery));
    const auto info = keld_parse_info_reply(probe_answer);
    if (!info) return 2;
    KeldProfile profile = sample_profile();
    std::ofstream sent(kSentFile);
    for (const bool with_modes : {false, true}) {
        profile.has_mode_list = with_modes;
        const Bytes request = profile.BuildSetRequest(info->identity);
        if (request.size() != (with_modes ? 408u : 340u)) return 3;
        const Bytes answer = ask_device(request);
        if (!keld_check_typed_reply(answer, sequence_of(request)).accepted()) return 4;
        sent << hex_of(request) << "\n";
    }
    return sent.good() ? 0 : 5;
}

TEST(ProfileRequestOnTheWire, TheDeviceReceivesTheBuiltBytesOfBothForms) {
    hvtest::Sandbox box;
    hvtest::DeviceNetwork network(box, {kDevice});
    hvtest::Process simulator = devsim::start_devsim(network, {"--device", std::string("p610@") + kDevice});

    ASSERT_EQ(devsim::run_inside(box, send_both_forms), 0) << simulator.Stdout();

    std::istringstream sent(box.ReadFile(kSentFile));
    std::vector<std::string> requests;
    for (std::string line; std::getline(sent, line);) requests.push_back(line);
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& hex : requests) {
        EXPECT_TRUE(hvtest::wait_until(
            [&] { return simulator.Stdout().find(" -> 1027 " + hex + "\n") != std::string::npos; }, 10s))
            << "not logged as sent: " << hex.substr(0, 80) << "...\n"
            << simulator.Stdout();
    }
}

}  // namespace
