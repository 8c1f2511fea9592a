// Writes one valid request of every type into the folder given, as the
// starting corpus of the simulated device's fuzz target.
#include <arpa/inet.h>

#include <fstream>
#include <string>

#include "sim_device.h"

int main(int argc, char** argv) {
    // The target folder is the sole argument; any other count ends with status 2 before a file is
    // written.
    if (argc != 2) return 2;
    // The fuzz target builds its P610 from the same address and number, so seeds carrying these
    // identity words match that device and get past its identity check.
    const KeldIdentityWords identity = devsim::sim_p610(inet_addr("10.99.0.2"), 1).identity();
    const std::vector<std::uint8_t> form1(devsim::kSimForm1DataSize, 1), ext(devsim::kSimExtDataSize, 2);
    // The dereferenced builders return an optional, and the arguments here must be ones they
    // accept.
    const std::vector<KeldDatagram> requests = {
        keld_build_probe(325),
        keld_build_info_request(235),
        *keld_build_set_info(1, identity, {.field_mask = kKeldSetName | kKeldSetAddresses, .name = "n"}),
        keld_build_get_profile(identity, 1),
        *keld_build_set_profile(1, identity, 1, {.connection_name = "c", .mode_code = 0x04000300}),
        keld_build_reset(identity),
        keld_build_update_latest(),
        *keld_build_update_from_host("h", "u", "p", "f"),
        keld_build_get_group_servers(0),
        *keld_build_set_group("g", {"a", "b"}, true),
        keld_build_begin_groups(true),
        keld_build_get_server_names(),
        keld_build_get_block(1),
        *keld_build_set_block(1, form1),
        keld_build_refresh_servers(),
        keld_build_get_ext_block(),
        *keld_build_set_ext_block(ext),
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // Files are named request0 to request16 by position. The folder must already exist,
        // because opening a stream does not create it.
        std::ofstream out(std::string(argv[1]) + "/request" + std::to_string(i), std::ios::binary);
        out.write(reinterpret_cast<const char*>(requests[i].data()), static_cast<std::streamsize>(requests[i].size()));
    }
    return 0;
}
