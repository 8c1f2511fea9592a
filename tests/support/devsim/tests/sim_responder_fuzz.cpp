// The simulated device over any request: plain and enciphering, one and
// three heads, with the state a first request leaves for a second.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>

#include "sim_responder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> request(data, size);
    const KeldMaskSeeds seeds{1, 2, 3, 4};
    devsim::SimDevice p610 = devsim::sim_p610(inet_addr("10.99.0.2"), 1);
    devsim::SimDevice z610 = devsim::sim_z610(inet_addr("10.99.0.3"), 2);
    z610.flags = kKeldFlagEnciphered;
    for (devsim::SimDevice* device : {&p610, &z610}) {
        devsim::sim_answer(*device, request, seeds);
        devsim::sim_answer(*device, request, std::nullopt);
        devsim::sim_answer(*device, keld_build_get_group_names(), seeds);
        devsim::sim_answer(*device, keld_build_get_profile(device->identity(), 1), seeds);
    }
    return 0;
}
