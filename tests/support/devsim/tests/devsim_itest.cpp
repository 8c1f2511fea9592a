// hv-devsim in a device network beside a sandbox: probes sent to a device's
// address, to the limited broadcast address and to all-hosts cross the veth
// pair and are answered and logged; the guard keeps discovery tests off the
// host's network.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <sys/stat.h>
#include <cstdio>

#include <map>

#include "clientlib/keld_cipher.h"
#include "clientlib/keld_replies.h"
#include "clientlib/qt/keld_mask_seeds.h"
#include "sim_device.h"
#include "sim_sandbox.h"

namespace devsim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Every test builds its own sandbox, network and simulator, so the log a test reads holds only its
// own requests. Checks inside the sandbox run in a child process and come back as numbers: 0 is
// success, and each other number marks the step that failed.
class DevsimInSandbox : public ::testing::Test {
protected:
    DevsimInSandbox()
        : network_(box_, {"10.99.0.2", "10.99.0.3"}),
          simulator_(start_devsim(network_, {"--device", "p610@10.99.0.2,name=alpha", "--device",
                                             "z610@10.99.0.3,heads=213", "--boot-name", "bootsrv"})) {}

    // Members are built in this order and destroyed in reverse. The network needs the box and the
    // simulator needs the network, so the declarations must not be reordered.
    hvtest::Sandbox box_;
    hvtest::DeviceNetwork network_;
    hvtest::Process simulator_;
};

TEST_F(DevsimInSandbox, ProbeToTheDeviceAddressIsAnsweredAndLogged) {
    const int result = run_inside(box_, [] {
        auto answers = ask(keld_build_probe(kKeldSeqDiscovery), "10.99.0.2", kKeldDevicePort, 1);
        if (answers.size() != 1) return 1;
        if (answers[0].from != "10.99.0.2" || answers[0].port != kKeldDevicePort) return 2;
        auto info = keld_parse_info_reply(answers[0].bytes);
        if (!keld_is_discovery_reply(answers[0].bytes) || !info || info->name != "alpha") return 3;
        return info->sequence == kKeldSeqDiscovery ? 0 : 4;
    });
    EXPECT_EQ(result, 0);
    // The log line: length, source, local port, the bytes.
    const std::string expected = "received 21 10.99.0.1:";
    ASSERT_TRUE(hvtest::wait_until([&] { return simulator_.Stdout().find(expected) != std::string::npos; }, 10s))
        << simulator_.Stdout();
    std::string hex;
    for (std::uint8_t b : keld_build_probe(kKeldSeqDiscovery)) {
        // Two hex digits and the NUL; the 21 bytes give 42 digits.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    EXPECT_NE(simulator_.Stdout().find(" -> 1027 " + hex + "\n"), std::string::npos) << simulator_.Stdout();
}

TEST_F(DevsimInSandbox, BroadcastAndMulticastProbesReachEveryDeviceOverTheVeth) {
    for (const char* group : {"255.255.255.255", "224.0.0.1"}) {
        SCOPED_TRACE(group);
        const int result = run_inside(box_, [group] {
            // The P610 once, the Z610 once per head in its order 2, 1, 3.
            auto answers = ask(keld_build_probe(kKeldSeqDiscovery), group, kKeldDevicePort, 4);
            // Replies are grouped by sender, so the two devices may interleave freely while the
            // order within each is still checked. A device that stayed silent shows as an empty
            // list.
            std::map<std::string, std::vector<std::uint32_t>> heads;
            for (const auto& a : answers) {
                if (!keld_is_discovery_reply(a.bytes)) return 1;
                heads[a.from].push_back(keld_parse_info_reply(a.bytes)->head_number);
            }
            if (answers.size() != 4) return 2;
            if (heads["10.99.0.2"] != std::vector<std::uint32_t>{0}) return 3;
            return heads["10.99.0.3"] == std::vector<std::uint32_t>{2, 1, 3} ? 0 : 4;
        });
        EXPECT_EQ(result, 0);
    }
}

TEST_F(DevsimInSandbox, BootServerAnswersABroadcastQueryWithItsAddressOnTheLink) {
    const int result = run_inside(box_, [] {
        auto answers = ask(keld_build_boot_query(), "255.255.255.255", kKeldBootServerPort, 1);
        if (answers.size() != 1) return 1;
        auto server = keld_parse_boot_answer(answers[0].bytes);
        if (!server || server->name != "bootsrv") return 2;
        // The query was broadcast and names no server address, so the answer must carry the one
        // the simulator has on this link, the first of the network's two.
        return server->server_address == inet_addr("10.99.0.2") ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
}

constexpr const char* kKeyFile = "/etc/halvermoot/storedfield.key";
// The key file's form, with the device-key mask seeds 0x5A17C388.
constexpr const char* kKeyText =
    "Key = 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n"
    "IV = 00112233445566778899aabbccddeeff\n"
    "DeviceKeyMaskSeeds = 5a17c388\n";

// The file is written through the box, but code in run_inside opens it under the plain kKeyFile
// path, as the sandbox sees it.
void install_key(const hvtest::Sandbox& box, const std::string& text) {
    ASSERT_TRUE(box.WriteFile(kKeyFile, text));
    ASSERT_EQ(chmod(box.Path(kKeyFile).c_str(), 0600), 0);
}

// Follows a client's whole path: load the seeds, ask for the information reply, derive the key
// from it, decipher the block. The simulator derives its key from a reply with sequence 0 and a
// plain password, the client from the one it received, so this passes only if the key does not
// depend on those differences.
TEST(DevsimKeyFile, EncipheredBlockDeciphersWithTheInstalledSeeds) {
    hvtest::Sandbox box;
    install_key(box, kKeyText);
    hvtest::DeviceNetwork network(box, {"10.99.0.2"});
    hvtest::Process simulator = start_devsim(network, {"--device", "p610@10.99.0.2,flags=2"});
    const int result = run_inside(box, [] {
        const auto seeds = load_keld_mask_seeds(kKeyFile);
        if (!seeds || *seeds != KeldMaskSeeds{0x5A, 0x17, 0xC3, 0x88}) return 1;
        auto info = ask(keld_build_info_request(kKeldSeqDeviceQuery), "10.99.0.2", kKeldDevicePort, 1);
        auto block = ask(keld_build_get_block(1), "10.99.0.2", kKeldDevicePort, 1);
        if (info.size() != 1 || block.size() != 1) return 2;
        auto parsed = keld_parse_info_reply(info[0].bytes);
        if (!parsed || !parsed->enciphered()) return 3;
        // The reply's header is not enciphered, so acceptance and length are checked first; a
        // refusal would carry no data to decipher.
        if (!keld_check_typed_reply(block[0].bytes, kKeldSeqGetBlock, kKeldBlockForm1Size).accepted()) return 4;
        KeldDeviceCipher(keld_device_key(parsed->stored, *seeds)).decipher_data(block[0].bytes);
        // The expected data comes from a second P610 built here with the same address, so its
        // block pattern must be reproducible from the arguments. The block is copied out before
        // the temporary device is destroyed.
        const auto plain = *sim_p610(inet_addr("10.99.0.2"), 1).block_form1;
        return std::equal(plain.begin(), plain.end(), block[0].bytes.begin() + kKeldHeaderSize) ? 0 : 5;
    });
    EXPECT_EQ(result, 0);
}

TEST(DevsimKeyFile, MalformedKeyFileRefusesAnEncipheringDevice) {
    hvtest::Sandbox box;
    // Two bytes of seeds where four are needed.
    install_key(box, "DeviceKeyMaskSeeds = 5a17\n");
    hvtest::DeviceNetwork network(box, {"10.99.0.2"});
    try {
        start_devsim(network, {"--device", "p610@10.99.0.2,flags=2"});
        ADD_FAILURE() << "an enciphering device started without seeds";
    } catch (const std::runtime_error& e) {
        // start_devsim puts the simulator's stderr into the exception, which is how the refusal
        // can be read here.
        EXPECT_NE(std::string(e.what()).find("storedfield.key refused"), std::string::npos) << e.what();
    }
    // A device that enciphers nothing needs no seeds.
    EXPECT_NO_THROW(start_devsim(network, {"--device", "p610@10.99.0.2"}));
}

TEST(DiscoveryGuard, RefusesTheHostNetworkNamespace) {
    // This test process runs in the host's network namespace.
    std::string why;
    EXPECT_FALSE(hvtest::network_is_private(&why));
    EXPECT_FALSE(why.empty());
    // The throwing form is the one run_inside relies on: its exception becomes result 125 before
    // the body has sent anything.
    EXPECT_THROW(hvtest::require_private_network(), std::runtime_error);
}

}  // namespace
}  // namespace devsim
