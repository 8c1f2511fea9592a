// Device records with automatic log-on profiles, and "AutoLogons.xml"
// files written from them through the profile list, as the console writes
// them.
#pragma once

#include "clientlib/qt/profile_list.h"
#include "clientlib/qt/xml_store.h"
#include "device_info.h"

#include <string>
#include <vector>

namespace autologon_records {

constexpr std::uint32_t kOlderModel = 200;

struct ProfileSpec {
    std::string user;
    std::string password;
    bool enabled = true;
    bool autologon = true;
};

// A record of `model` whose information carries `serial_text` and `name`,
// with profiles 0, 1, 2 as given (a missing one keeps its defaults).
inline device_info::DevPtr device(std::uint32_t model, const std::string& serial_text, const std::string& name,
                                  const std::vector<ProfileSpec>& profiles = {}) {
    device_info::Bytes info = device_info::reply();
    keld_golden::put32(info, 12, model);
    device_info::set_text(info, 112, 32, serial_text);
    device_info::set_text(info, 225, 63, name);
    device_info::DevPtr record = device_info::make(info);
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        KeldProfile profile;
        profile.SetDefaults(static_cast<int>(i));
        profile.enabled = profiles[i].enabled;
        profile.autologon = profiles[i].autologon ? 1 : 0;
        profile.UserName = QString::fromStdString(profiles[i].user);
        profile.password = QString::fromLatin1(profiles[i].password.c_str());
        record->SetProfile(profile);
    }
    return record;
}

// The records stored by number, written as the root "ProfileList" at `path`.
inline bool save(const std::vector<KeldDev*>& records, const std::string& path) {
    QProfileList list;
    for (KeldDev* record : records) list.Store(record, true);
    CXmlStore store;
    store.WriteChild("ProfileList", list);
    return store.Save(QString::fromStdString(path));
}

}  // namespace autologon_records
