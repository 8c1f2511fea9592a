// Writes a profile file as the console writes "Profiles.xml" into the
// folder given, as the first input of the profile import's fuzz target.
#include "byteorder/little_endian.h"
#include "clientlib/keld_records.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_list.h"
#include "clientlib/qt/xml_store.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    QProfileList list;
    for (std::uint32_t index = 0; index < 2; ++index) {
        std::array<std::uint8_t, kKeldInfoReplySize> info{};
        byteorder::store_le32(info.data() + 12, index == 1 ? kKeldModelZ610 : kKeldModelP610);
        byteorder::store_le32(info.data() + 44, 100 + index);
        byteorder::store_le32(info.data() + 180, 0x45787449);
        byteorder::store_le32(info.data() + 288, 0x45787449);
        auto* profile = new KeldDev(std::span<const std::uint8_t, kKeldInfoReplySize>(info), nullptr);
        profile->SetName(index == 0 ? "Day" : "Night");
        list.Store(profile, false);
        profile->Release();
    }
    CXmlStore store;
    store.WriteChild("ProfileList", list);
    return store.Save(QString::fromLocal8Bit(argv[1]) + "/profiles.xml") ? 0 : 1;
}
