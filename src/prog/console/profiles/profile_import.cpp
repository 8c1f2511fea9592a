/*
 * Turns XML bytes into device records and tells input that does not load, which leaves `profiles`
 * untouched, from a document without profiles.
 */
#include "console/profiles/profile_import.h"

#include "clientlib/qt/profile_list.h"
#include "clientlib/qt/xml_store.h"

ProfileImportRead ReadImportedProfiles(const QByteArray& bytes, QList<KeldDev*>& profiles) {
    CXmlStore store;
    if (!store.LoadBytes(bytes)) return ProfileImportRead::kNotXml;
    QProfileList list;
    store.ReadChild("ProfileList", list);
    list.GetDevices(profiles);
    return profiles.isEmpty() ? ProfileImportRead::kNoProfiles : ProfileImportRead::kRead;
}
