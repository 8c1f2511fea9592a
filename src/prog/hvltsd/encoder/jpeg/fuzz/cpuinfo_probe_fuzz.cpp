// The processor description is read whole and split by hand: any text must
// give a mask of the five feature bits and nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "jpeg/cpuinfo_probe.h"
#include "jpeg/jpeg_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint64_t mask = cpuinfo_probe_text({reinterpret_cast<const char*>(data), size});
    if (mask & ~(kCpuMmx | kCpu3dnow | kCpuSse | kCpuSse2 | kCpuSse41)) __builtin_trap();
    return 0;
}
