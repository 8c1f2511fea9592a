/*
 * Looks up an automatic log-on password in a stored device list: loads the XML file, reads its
 * "ProfileList", finds the record by device number and tries the asked profile, or all three in
 * order, until one qualifies. The password goes into the caller's buffer as Latin-1 with its NUL,
 * and the buffer stays untouched when the result is false. Once the list is read, its passwords
 * are wiped whether or not one was found.
 */
#include "clientlib/qt/autologon_lookup.h"

#include "clientlib/autologon_password.h"
#include "clientlib/qt/data_path.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_list.h"
#include "clientlib/qt/xml_store.h"
#include "sys/wiped_buffer.h"

#include <cstring>

namespace {

constexpr int kProfiles = 3;

// Overwrites the characters before clearing, since clear() alone gives the memory back with its
// contents still there.
void wipe_text(QString& text) {
    if (!text.isEmpty()) wipe_bytes(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

// Every password the file gave, wiped before the records go.
void wipe_passwords(QProfileList& list) {
    QList<KeldDev*> records;
    list.GetDevices(records);
    for (KeldDev* record : records) {
        for (int i = 0; i < kProfiles; ++i) {
            KeldProfile* profile = nullptr;
            if (record->GetProfile(i, profile)) wipe_text(profile->password);
        }
    }
    release_dev_list(records);
}

// Copies the profile's password into the buffer when the profile qualifies.
bool take_password(KeldDev& record, int index, const char* user_name, unsigned int size, char* password) {
    KeldProfile* profile = nullptr;
    if (!record.GetProfile(index, profile)) return false;
    if (!profile->enabled || profile->autologon == 0) return false;
    // The name must match exactly, letter case included.
    if (profile->UserName != QString::fromLatin1(user_name)) return false;
    QByteArray latin1 = profile->password.toLatin1();
    // Strictly less leaves room for the NUL: "pw-alice" has 8 characters and needs a size of at
    // least 9.
    const bool fits = static_cast<std::size_t>(latin1.size()) < size;
    if (fits) std::memcpy(password, latin1.constData(), static_cast<std::size_t>(latin1.size()) + 1);
    wipe_bytes(latin1.data(), static_cast<std::size_t>(latin1.size()));
    return fits;
}

}  // namespace

bool get_autologon_password_from(const QString& path, std::uint32_t device_number, const char* user_name,
                                 unsigned int size, char* password, int profile_index) {
    if (!user_name || !password || size == 0) return false;
    if (profile_index < -1 || profile_index >= kProfiles) return false;
    CXmlStore store;
    if (!store.Load(path)) return false;
    QProfileList list;
    store.ReadChild("ProfileList", list);
    bool found = false;
    if (KeldDev* record = list.FindById(device_number)) {
        // An index of -1 searches profiles 0 to 2; an index of 1 searches 1 to 1, that profile
        // alone.
        const int first = profile_index < 0 ? 0 : profile_index;
        const int last = profile_index < 0 ? kProfiles - 1 : profile_index;
        for (int i = first; i <= last && !found; ++i) found = take_password(*record, i, user_name, size, password);
    }
    wipe_passwords(list);
    return found;
}

bool get_autologon_password(unsigned int device_number, const char* userName, unsigned int size, char* password,
                            int profile_index) {
    return get_autologon_password_from(make_data_path(kAutoLogonsFile), device_number, userName, size, password,
                                       profile_index);
}
