#include "clientlib/qt/profile_mgr.h"

#include <algorithm>

ProfileMgr::ProfileMgr() {
    for (int i = 0; i < kCapacity; ++i) {
        slots_[i] = std::make_unique<KeldProfile>();
        slots_[i]->SetDefaults(i);
    }
}

bool ProfileMgr::SetAutoConnect(int i) {
    if (i > 2) return false;
    auto_connect_ = i;
    return true;
}

bool ProfileMgr::GetProfile(int i, KeldProfile*& out) {
    if (i < 0 || i >= kCapacity || !slots_[i]) return false;
    out = slots_[i].get();
    return true;
}

bool ProfileMgr::GetProfile(int i, const KeldProfile*& out) const {
    if (i < 0 || i >= kCapacity || !slots_[i]) return false;
    out = slots_[i].get();
    return true;
}

bool ProfileMgr::SetProfile(const KeldProfile& profile) {
    const int i = profile.index;
    if (i < 0 || i >= kCapacity) return false;
    if (slots_[i]) {
        *slots_[i] = profile;
    } else {
        slots_[i] = std::make_unique<KeldProfile>(profile);
    }
    return true;
}

bool ProfileMgr::ColumnText(int i, int column_id, QString& text) const {
    const KeldProfile* profile = nullptr;
    return GetProfile(i, profile) && profile->ColumnText(column_id, text);
}

int ProfileMgr::UsedSlots() const { return std::clamp(count_, 0, kCapacity); }

void ProfileMgr::Write(IXmlWrite& store) const {
    for (int i = 0; i < UsedSlots(); ++i) {
        if (slots_[i]) store.WriteChild("Connection", *slots_[i]);
    }
    store.WriteInt("AutoConnect", auto_connect_);
}

void ProfileMgr::Read(IXmlRead& store) {
    for (int i = 0; i < UsedSlots() && slots_[i]; ++i) {
        if (!store.ReadChildAt("Connection", i, *slots_[i])) break;
    }
    auto_connect_ = store.ReadInt("AutoConnect");
}
