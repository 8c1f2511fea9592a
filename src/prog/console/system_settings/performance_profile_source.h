// Asks the server for one performance-profile block.
#pragma once

#include "console/system_settings/performance_profile_blocks.h"

class IHvSystemApi;

// The block of `data_kind` and `id`, empty when the call fails or hands
// out nothing. The bytes stay the server's: valid until its next call, and
// never freed here.
BlockBytes FetchPerformanceProfileData(IHvSystemApi& api, uint32_t data_kind, uint32_t id);
