// What a settings dialog opened for a stored profile needs of the list that
// keeps the profiles: the Profiles page stands behind it, and the dialogs do
// not depend on the page.
#pragma once

class KeldDev;
class QString;

class IProfileStore {
public:
    // The stored profile of exactly that name, or null; no reference added.
    virtual KeldDev* FindProfile(const QString& name) = 0;
    // Removes and releases the profile of that name; does not save.
    virtual void RemoveProfile(const QString& name) = 0;
    // Writes the stored profiles; false when that failed.
    virtual bool SaveProfiles() = 0;

protected:
    ~IProfileStore() = default;
};
