// Configuration profiles read from an XML file the administrator picked,
// outside the console's data folder.
#pragma once

#include <QByteArray>
#include <QList>

class KeldDev;

enum class ProfileImportRead { kNotXml, kNoProfiles, kRead };

// The profiles of a "ProfileList" root in `bytes`, each with a reference
// the caller releases; `profiles` stays empty unless kRead.
ProfileImportRead ReadImportedProfiles(const QByteArray& bytes, QList<KeldDev*>& profiles);
