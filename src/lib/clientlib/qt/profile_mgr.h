// The connection profiles of one device: three slots and the index of the
// profile used for automatic connection.
#pragma once

#include "clientlib/qt/connection_profile.h"
#include "clientlib/qt/xml_storable.h"

#include <array>
#include <memory>

class ProfileMgr : public IXmlStorable {
public:
    ProfileMgr();
    ProfileMgr(const ProfileMgr&) = delete;
    ProfileMgr& operator=(const ProfileMgr&) = delete;
    ~ProfileMgr() = default;

    int GetMaxProfiles() const { return kCapacity; }
    // The profiles that are stored (3; 1 for the models with one profile).
    void SetCount(int n) { count_ = n; }
    int GetCount() const { return count_; }
    // False for an index above 2.
    bool SetAutoConnect(int i);
    int GetAutoConnect() const { return auto_connect_; }

    // The stored profile itself; false outside 0-2 or for an empty slot.
    bool GetProfile(int i, KeldProfile*& out);
    bool GetProfile(int i, const KeldProfile*& out) const;
    // Copies into the slot of the profile's own index; false outside 0-2.
    bool SetProfile(const KeldProfile& profile);
    // A profile column of profile `i`; false outside the capacity, for an
    // empty slot or an unknown id.
    bool ColumnText(int i, int column_id, QString& text) const;

    void Read(IXmlRead& store) override;
    void Write(IXmlWrite& store) const override;

private:
    static constexpr int kSlots = 8;
    static constexpr int kCapacity = 3;

    int UsedSlots() const;

    std::array<std::unique_ptr<KeldProfile>, kSlots> slots_;
    int count_ = kCapacity;
    int auto_connect_ = 0;
};
