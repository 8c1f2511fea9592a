// Seeds of the settings-block fuzzer: a version-2 P610 block and a Z610
// block with texts and words set, each behind its kind byte.
#include "console/settings_blocks/p610_settings_block.h"
#include "console/settings_blocks/z610_settings_block.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

// The block comes by value, so putting the kind byte in front leaves the caller's copy as it was.
// The fuzz target takes the lowest bit of that byte: 0 for P610, 1 for Z610.
void write_seed(const std::string& path, std::uint8_t kind, std::vector<std::uint8_t> block) {
    block.insert(block.begin(), kind);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    SettingsForm form;
    form.connection = {true, "Office", true, true, false};
    // Sized for the Z610's stations; the same form then fills the P610 block as well.
    form.stations.resize(kZ610Stations, StationLogin{"ann", "pw", true, true, "DOM", "app", "/opt"});
    form.device_name = "desk";
    form.password_required = true;
    form.setup_password = "setup";
    form.sleep_minutes = 30;
    form.ftp_url = "ftp://host/fw";
    form.ftp_user = "ann";
    form.ftp_password = "pw";
    form.update_method = UpdateMethod::kFtpDir;
    form.video_row = 2;
    form.video_text = QString("1024 x 768 x 16 bit color");

    // The writers fill a block that already has its full size, and bytes they do not touch stay
    // zero.
    std::vector<std::uint8_t> p610(kP610BlockV2Size, 0);
    write_p610_settings(p610, form);
    // Settings first and broker second, the same order in which the fuzz target writes them back.
    write_p610_broker(p610, {"VMWARE VIEW", "view", 443, true, false});
    write_seed(folder + "/p610", 0, p610);
    std::vector<std::uint8_t> z610(kZ610SettingsBlockSize, 0);
    write_z610_settings(z610, form);
    write_seed(folder + "/z610", 1, z610);
    return 0;
}
