// A P610 or Z610 settings block of any bytes and any length (the first byte
// chooses the kind): reading it never reads past it, and writing back what
// was read keeps every byte that no field names.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/settings_blocks/p610_settings_block.h"
#include "console/settings_blocks/z610_settings_block.h"

namespace {

// Covers the bytes from at up to, but not including, at + width: {144, 132} stands for bytes 144
// to 275.
struct Range {
    std::size_t at;
    std::size_t width;
};

// Offsets count from the start of the block, after the fuzz input's kind byte has been taken off.
const Range kP610Reserved[] = {{144, 132}, {548, 4},    {948, 140},  {1216, 256}, {1604, 4},
                               {1612, 16}, {1764, 128}, {1916, 152}, {2068, 384}};
// Has to follow the layout the Z610 writer uses: a range that overlapped a written field would
// abort on a correct write.
const Range kZ610Reserved[] = {{432, 132},  {836, 4},    {1236, 272}, {1780, 4},  {2180, 272}, {2724, 4},
                               {3124, 140}, {3392, 256}, {3780, 4},   {3788, 16}, {3940, 128}, {4092, 152}};

// Carries what was read over to the form the writers take. The video text and row are constants
// here, so those fields may change between the two blocks. Members not assigned, such as
// device_name, keep the form's defaults.
SettingsForm FormOf(const LoadedSettings& loaded) {
    SettingsForm form;
    form.connection = loaded.connection;
    form.stations = loaded.stations;
    form.sleep_minutes = static_cast<int>(loaded.sleep_minutes);
    form.password_required = loaded.password_required;
    form.setup_password = loaded.setup_password;
    form.ftp_url = loaded.ftp_url;
    form.ftp_user = loaded.ftp_user;
    form.ftp_password = loaded.ftp_password;
    form.video_text = QString("1024 x 768 x 16 bit color");
    form.video_row = 1;
    return form;
}

// N comes from the array itself, so both tables fit. A block shorter than a range is compared up
// to its own end, and a range wholly beyond the end is skipped.
template <std::size_t N>
void check_kept(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                const Range (&reserved)[N]) {
    for (const Range& r : reserved)
        for (std::size_t i = r.at; i < r.at + r.width && i < before.size(); ++i)
            if (before[i] != after[i]) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool z610 = (data[0] & 1) != 0;
    // A heap copy of exactly size - 1 bytes, which lets an address sanitizer notice a read just
    // past the block.
    const std::vector<std::uint8_t> block(data + 1, data + size);
    std::vector<std::uint8_t> written = block;
    if (z610) {
        write_z610_settings(written, FormOf(read_z610_settings(block)));
        check_kept(block, written, kZ610Reserved);
    } else {
        write_p610_settings(written, FormOf(read_p610_settings(block)));
        // The broker is written back only if one could be read from the block.
        if (const auto broker = read_p610_broker(block)) write_p610_broker(written, *broker);
        check_kept(block, written, kP610Reserved);
    }
    if (written.size() != block.size()) abort();
    return 0;
}
