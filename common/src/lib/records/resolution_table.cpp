/*
 * Holds the fixed table of resolutions and searches it both ways, from index to label and from
 * dimensions to index.
 */
#include "records/resolution_table.h"

#include <cstdio>

// An entry's position is its resolution index, so moving one changes what an index held elsewhere
// means.
const Resolution ResolutionTable[kResolutionCount] = {
    {800, 600, 16, "800x600"},   {1024, 768, 16, "1024x768"},   {1280, 720, 16, "1280x720"},
    {1280, 800, 16, "1280x800"}, {1280, 1024, 16, "1280x1024"}, {1440, 900, 16, "1440x900"},
    {1360, 768, 16, "1360x768"},
};

std::string resolution_label(int index) {
    if (index < 0 || static_cast<size_t>(index) >= kResolutionCount) return {};
    char label[64];
    std::snprintf(label, sizeof label, "%d x %d HiColor", ResolutionTable[index].width, ResolutionTable[index].height);
    return label;
}

int find_resolution(int width, int height, int depth) {
    for (size_t index = 0; index < kResolutionCount; ++index) {
        const Resolution& entry = ResolutionTable[index];
        // 1024x768 at depth 24 finds nothing, as these entries all have depth 16.
        if (entry.width == width && entry.height == height && entry.depth == depth) return static_cast<int>(index);
    }
    return -1;
}
