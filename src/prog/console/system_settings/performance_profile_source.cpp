/*
 * Makes one server call for a block and turns its status, size and pointer into a span that views
 * the bytes uncopied.
 */
#include "console/system_settings/performance_profile_source.h"

#include "hvapi/system_api.h"

BlockBytes FetchPerformanceProfileData(IHvSystemApi& api, uint32_t data_kind, uint32_t id) {
    int32_t size = 0;
    const uint8_t* block = nullptr;
    const ApiResult result = api.GetPerformanceProfileData(data_kind, id, &size, &block);
    if (result < 0 || size <= 0 || block == nullptr) return {};
    return BlockBytes(block, static_cast<size_t>(size));
}
