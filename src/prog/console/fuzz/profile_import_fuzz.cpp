// A profile file to import of any bytes, as the administrator may pick any
// file: it is refused or read into profiles, every one of which stores and
// writes out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_list.h"
#include "clientlib/qt/xml_store.h"
#include "console/profiles/profile_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QList<KeldDev*> profiles;
    const ProfileImportRead read = ReadImportedProfiles(bytes, profiles);
    if ((read == ProfileImportRead::kRead) == profiles.isEmpty()) abort();
    QProfileList stored;
    for (KeldDev* profile : profiles) {
        (void)profile->GetName();
        stored.Store(profile, false);
    }
    CXmlStore writer;
    writer.WriteChild("ProfileList", stored);
    release_dev_list(profiles);
    return 0;
}
